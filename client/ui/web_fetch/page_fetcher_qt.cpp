// The page fetcher over Qt Network, built as the library the HTML control opens on its first
// remote page (ui/page_fetcher.h).
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include "ui/page_fetcher.h"

namespace {

class NetworkPageFetcher final : public PageFetcher {
 public:
  explicit NetworkPageFetcher(QObject* owner) : network_(new QNetworkAccessManager(owner)) {}
  ~NetworkPageFetcher() override {
    Forget();
    delete network_;
  }

  void Get(const Request& request, Callbacks callbacks) override {
    Forget();
    QNetworkRequest r(request.url);
    // Redirects are put to the caller one by one.
    r.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    r.setMaximumRedirectsAllowed(request.maxRedirects);
    r.setTransferTimeout(request.timeoutMs);
    r.setRawHeader("Accept", request.accept);
    QNetworkReply* reply = network_->get(r);
    reply_ = reply;
    callbacks_ = std::move(callbacks);
    QObject::connect(reply, &QNetworkReply::redirected, network_, [this, reply](const QUrl& target) {
      if (reply != reply_) return;
      if (callbacks_.redirect(reply->url(), target))
        emit reply->redirectAllowed();
      else
        reply->abort();
    });
    const auto progress = [this, reply] {
      if (reply != reply_) return;
      const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
      callbacks_.progress(announced.isValid() ? announced.toLongLong() : -1, reply->bytesAvailable());
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, network_, progress);
    QObject::connect(reply, &QNetworkReply::readyRead, network_, progress);
    QObject::connect(reply, &QNetworkReply::finished, network_, [this, reply] {
      reply->deleteLater();
      if (reply != reply_) return;
      reply_ = nullptr;
      PageAnswer answer;
      switch (reply->error()) {
        case QNetworkReply::NoError:
          break;
        case QNetworkReply::OperationCanceledError:
          answer.failure = PageAnswer::Failure::kCanceled;
          break;
        case QNetworkReply::TimeoutError:
          answer.failure = PageAnswer::Failure::kTimedOut;
          break;
        default:
          answer.failure = PageAnswer::Failure::kOther;
          break;
      }
      answer.errorText = reply->errorString();
      answer.url = reply->url();
      answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
      answer.body = reply->readAll();
      // The callback may start the next fetch.
      Callbacks callbacks = std::move(callbacks_);
      callbacks.finished(answer);
    });
  }

  void Abort() override {
    if (QNetworkReply* reply = reply_) reply->abort();
  }

  void Forget() override {
    if (QNetworkReply* reply = reply_) {
      reply_ = nullptr;
      QObject::disconnect(reply, nullptr, network_, nullptr);
      reply->abort();
      reply->deleteLater();
    }
    callbacks_ = {};
  }

  bool Busy() const override { return reply_ != nullptr; }

 private:
  QNetworkAccessManager* network_;
  QPointer<QNetworkReply> reply_;
  Callbacks callbacks_;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) PageFetcher* LindroCreatePageFetcher(QObject* owner) {
  return new NetworkPageFetcher(owner);
}
