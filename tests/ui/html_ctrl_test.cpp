// The HTML control and the web-service page: links reach the program or the user's browser and
// never navigate inside the control; remote pages come from python's http.server.
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextList>
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QPixmap>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bench/hostile_pages.h"
#include "fakes/web_server_process.h"
#include "platform/shell/shell.h"
#include "support/test_support.h"
#include "support/wait.h"
#include "ui/browser.h"
#include "ui/html_bound.h"
#include "ui/html_ctrl.h"

namespace {

namespace fs = std::filesystem;
using lindro::test::WriteFileBytes;

// Lets every event already posted run.
void DrainEvents() {
  // Handling one event may post another, so a single pass can leave work behind. The checks that
  // nothing was sent or opened mean something only after these passes.
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

struct Dialled {
  std::string number;
  uint32_t flag;
};

// Stands in for the program's dialer: it keeps the calls in the order they came and reports
// success, so a test can compare the numbers after the page code has cleaned them up.
class RecordingDialer : public IPageDialer {
 public:
  bool DialNumber(const std::string& number, uint32_t flag) override {
    calls.push_back({number, flag});
    return true;
  }
  std::vector<Dialled> calls;
};

// A FIFO that a reader would wait on for good: once the bound is up, every reader still waiting on
// it is let go (a writer opens and closes it) and the test hears of it, instead of hanging.
class FifoGuard {
 public:
  // The thread sleeps until Finish() is called or five seconds have passed. In the first case it
  // ends without touching the FIFO, so a test that never blocks sees no writer at all.
  explicit FifoGuard(fs::path path) : path_(std::move(path)) {
    EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    thread_ = std::thread([this] {
      // The lock is held except during the waits, so finished_ and releasedAReader_ are touched by
      // one thread at a time. The open below does not block, so Finish() is not kept waiting for
      // the mutex.
      std::unique_lock lock(mutex_);
      // The predicate also covers a Finish() that ran before this thread got here: finished_ is
      // then already true and the wait returns at once, although the notification itself was
      // missed.
      if (done_.wait_for(lock, std::chrono::seconds(5), [this] { return finished_; })) return;
      // Repeated every 20 ms and not done just once, because a page may open the FIFO again after
      // the first reader was let go, and that reader would block as well.
      do {
        // Without a reader the open fails at once.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        // An open that succeeds proves that a reader is there. Closing the descriptor again gives
        // that reader an end of file, which lets its read return.
        if (fd >= 0) {
          ::close(fd);
          releasedAReader_ = true;
        }
      } while (!done_.wait_for(lock, std::chrono::milliseconds(20), [this] { return finished_; }));
    });
  }
  // A test that leaves early on a failed ASSERT still gets here. Destroying a std::thread that is
  // still joinable would end the whole program.
  ~FifoGuard() { Finish(); }
  // True when a reader was still held by the FIFO after the bound.
  bool Finish() {
    {
      // Set under the mutex so that the change cannot fall between the thread's look at finished_
      // and its going to sleep, where the notification would be lost.
      std::lock_guard lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    // The joinable() check lets Finish() run twice, once from the test and once from the
    // destructor. After the join the thread is gone, so releasedAReader_ can be read without the
    // lock.
    if (thread_.joinable()) thread_.join();
    return releasedAReader_;
  }

 private:
  fs::path path_;
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  bool releasedAReader_ = false;
  std::thread thread_;
};

// A picture the page may not have is one blank pixel.
constexpr qint64 kBlank = 1;

// What the page's document holds for a resource, asked as the page's layout asks: the pixels of a
// picture or the bytes of anything else; 0 for nothing.
qint64 ResourceSize(CHtmlCtrl* control, QTextDocument::ResourceType type, const QString& name) {
  // An image is measured in pixels, so a 7 by 5 picture gives 35 and cannot be mistaken for the
  // blank one, which gives kBlank. Width is widened before the multiplication to keep the product
  // in 64 bits.
  const QVariant value = control->document()->resource(type, QUrl(name));
  if (value.typeId() == QMetaType::QPixmap) {
    const QPixmap pixmap = value.value<QPixmap>();
    return qint64(pixmap.width()) * pixmap.height();
  }
  if (value.typeId() == QMetaType::QImage) {
    const QImage image = value.value<QImage>();
    return qint64(image.width()) * image.height();
  }
  // A resource that was refused comes back as an empty variant, which converts to an empty byte
  // array and so counts as 0.
  return value.toByteArray().size();
}

QImage Picture(int width, int height) {
  // A new QImage has undefined pixels until it is filled.
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  return image;
}

void WritePicture(const fs::path& path, int width, int height) {
  fs::create_directories(path.parent_path());
  // ASSERT macros return from the function they stand in, which is why this helper returns void
  // and hands nothing back to its caller.
  ASSERT_TRUE(Picture(width, height).save(QString::fromStdString(path.string()), "PNG"));
}

// Gives a test its own data folder, a window for the control and a launcher that records command
// lines instead of starting programs. Pages go in through WritePage and Load, clicks through
// ClickLink, and what left the control is read from launches_ or from signal spies.
class HtmlCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folders_.data());
    // SetLauncher hands back the launcher it replaces, kept for TearDown. The replacement reports
    // success, so the code under test carries on as if the program had started.
    previousLauncher_ = platform::shell::SetLauncher([this](const std::vector<std::string>& argv) {
      launches_.push_back(argv);
      return platform::shell::LaunchResult{true, 0};
    });
  }
  // The recording launcher captures this fixture, so it must be taken out before the fixture is
  // destroyed.
  void TearDown() override { platform::shell::SetLauncher(previousLauncher_); }

  // Shows the control in a window of its own, so that its page is laid out.
  template <class Control>
  Control* Make() {
    // The window owns the control as its Qt parent. A second call replaces the window and so
    // deletes the control made before; pointers to that one are then dead.
    window_ = std::make_unique<QWidget>();
    window_->resize(500, 400);
    auto* control = new Control(window_.get());
    control->setGeometry(0, 0, 500, 400);
    window_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window_.get(), lindro::test::kEventDeadlineMs));
    return control;
  }

  // Navigates and waits until the page or its error message is shown.
  static bool Load(CHtmlCtrl* control, const std::wstring& address) {
    // The spy is connected before Navigate, so a page that finishes within the call is still
    // noticed. A true result means just that loading ended: an error message counts too, and
    // callers look at ErrorText() to tell them apart.
    QSignalSpy loaded(control, &CHtmlCtrl::PageLoaded);
    control->Navigate(address);
    return QTest::qWaitFor([&] { return !loaded.isEmpty(); }, lindro::test::kEventDeadlineMs);
  }

  // Clicks the link with exactly this href, as the user does.
  static void ClickLink(CHtmlCtrl* control, const QString& href) {
    // Goes through the text fragments of the laid-out document, since a link is there a character
    // format and not an object of its own.
    for (QTextBlock block = control->document()->begin(); block.isValid(); block = block.next()) {
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        // Compares with the address as the page wrote it, before it is resolved, so a relative
        // link is looked up as "other.html".
        if (fragment.charFormat().anchorHref() != href) continue;
        QTextCursor cursor(control->document());
        // Aims at the middle of the link's text, away from its edges: for the seven letters of
        // "refresh" the cursor goes 3 characters in.
        cursor.setPosition(fragment.position() + fragment.length() / 2);
        const QPoint point = control->cursorRect(cursor).center();
        // Makes sure that the point really lies on the link. Without this a layout that moved the
        // link away would make the click miss and look like a link that does nothing.
        ASSERT_EQ(control->anchorAt(point), href);
        QTest::mouseClick(control->viewport(), Qt::LeftButton, {}, point);
        return;
      }
    }
    FAIL() << "no link " << href.toStdString();
  }

  fs::path WritePage(const fs::path& folder, const std::string& name, const std::string& html) {
    WriteFileBytes(folder / name, html);
    return folder / name;
  }

  lindro::test::IsolatedFolders folders_;
  // Remote pages are fetched by the library of the program folder.
  lindro::test::ScopedEnv appFolder_{"LINDRO_APP_DIR", lindro::test::DistDir().string()};
  std::vector<std::vector<std::string>> launches_;
  platform::shell::Launcher previousLauncher_;
  // Declared last and so destroyed first: the window and its control go while the folders and the
  // environment variable are still in place.
  std::unique_ptr<QWidget> window_;
};

// Two entries differ only in case and have another between them, so a lookup that stops at its
// first match, or that minds the case, is caught. The entry with a null name ends the table.
const HtmlAppCommand kCommands[] = {
    {L"refresh", 1001},
    {L"other", 1003},
    {L"REFRESH", 1002},
    {nullptr, 0},
};

TEST_F(HtmlCtrlTest, AppLinksOfALocalPageBecomeCommandsForTheParent) {
  auto* control = Make<CHtmlCtrl>();
  control->SetAppCommandTable(kCommands);
  WritePage(folders_.data(), "other.html", "<p>other</p>");
  const fs::path page = WritePage(folders_.data(), "Ad_main.html",
                                  "<html><body><p>Advert</p>"
                                  "<p><a href=\"app:Refresh\">refresh</a></p>"
                                  "<p><a href=\"APP:unknown\">unknown</a></p>"
                                  "<p><a href=\"http://example.com/offer?a=1\">offer</a></p>"
                                  "<p><a href=\"other.html\">local</a></p></body></html>");
  ASSERT_TRUE(Load(control, page.wstring()));
  EXPECT_TRUE(control->ErrorText().isEmpty());
  const QString shown = control->toPlainText();
  ASSERT_TRUE(shown.contains("Advert"));
  QSignalSpy commands(control, &CHtmlCtrl::Command);

  // Every matching entry of the table sends its id, after the click's own handling.
  ClickLink(control, "app:Refresh");
  // The commands arrive after the click has returned, so they are waited for. The events are then
  // drained before the exact count is taken, which would show a third command sent by mistake.
  ASSERT_TRUE(QTest::qWaitFor([&] { return commands.size() >= 2; }, lindro::test::kEventDeadlineMs));
  DrainEvents();
  ASSERT_EQ(commands.size(), 2);
  EXPECT_EQ(commands[0][0].toUInt(), 1001u);
  EXPECT_EQ(commands[1][0].toUInt(), 1002u);

  // A name the table lacks: swallowed, nothing sent.
  ClickLink(control, "APP:unknown");
  DrainEvents();
  EXPECT_EQ(commands.size(), 2);
  EXPECT_TRUE(launches_.empty());

  // Any other link opens outside, resolved against the page.
  ClickLink(control, "http://example.com/offer?a=1");
  ClickLink(control, "other.html");
  // Checked without waiting, since the launcher is called while the click is being handled. The
  // count of 2 also shows that neither "app:" link reached the shell.
  ASSERT_EQ(launches_.size(), 2u);
  EXPECT_EQ(launches_[0], (std::vector<std::string>{"xdg-open", "http://example.com/offer?a=1"}));
  EXPECT_EQ(fs::path(launches_[1].back()), folders_.data() / "other.html");

  // The page never changed.
  EXPECT_EQ(control->toPlainText(), shown);
  EXPECT_EQ(control->PageUrl().toLocalFile().toStdString(), page.string());
  EXPECT_EQ(commands.size(), 2);
}

TEST_F(HtmlCtrlTest, AppAddressesAreCommandsWithoutATableNothing) {
  auto* control = Make<CHtmlCtrl>();
  QSignalSpy commands(control, &CHtmlCtrl::Command);
  QSignalSpy loaded(control, &CHtmlCtrl::PageLoaded);
  control->Navigate(L"app:refresh");  // no table: swallowed
  DrainEvents();
  EXPECT_TRUE(commands.isEmpty());
  control->SetAppCommandTable(kCommands);
  // Neither the case of the scheme nor that of the name matters: "App:OTHER" finds the entry
  // "other" and sends 1003.
  control->Navigate(L"App:OTHER");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !commands.isEmpty(); }, lindro::test::kEventDeadlineMs));
  EXPECT_EQ(commands[0][0].toUInt(), 1003u);
  EXPECT_TRUE(loaded.isEmpty());  // never a navigation
}

// First the control's own menu is shown and closed, then blocking is switched on. From there the
// signal must come from the release of the right button and from nothing else.
TEST_F(HtmlCtrlTest, BlockedContextMenuReachesTheParentOnRelease) {
  auto* control = Make<CHtmlCtrl>();
  ASSERT_TRUE(Load(control, WritePage(folders_.data(), "p.html", "<p>page text</p>").wstring()));
  QSignalSpy menus(control, &CHtmlCtrl::ContextMenu);
  const QPoint point(20, 10);

  // Not blocked: the control's own menu.
  QContextMenuEvent request(QContextMenuEvent::Mouse, point, control->viewport()->mapToGlobal(point));
  QApplication::sendEvent(control->viewport(), &request);
  ASSERT_TRUE(
      QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, lindro::test::kEventDeadlineMs));
  QApplication::activePopupWidget()->close();
  // The menu has to be gone before the second half, which ends by checking that no popup is open.
  ASSERT_TRUE(
      QTest::qWaitFor([] { return QApplication::activePopupWidget() == nullptr; }, lindro::test::kEventDeadlineMs));

  control->SetBlockContextMenu(true);
  QTest::mousePress(control->viewport(), Qt::RightButton, Qt::ShiftModifier, point);
  // The press alone must stay silent. The signal comes with the release and carries the modifier
  // keys and the point in the viewport's coordinates.
  EXPECT_TRUE(menus.isEmpty());
  QTest::mouseRelease(control->viewport(), Qt::RightButton, Qt::ShiftModifier, point);
  ASSERT_EQ(menus.size(), 1);
  EXPECT_EQ(menus[0][0].value<Qt::KeyboardModifiers>(), Qt::ShiftModifier);
  EXPECT_EQ(menus[0][2].toPoint(), point);
  QContextMenuEvent again(QContextMenuEvent::Mouse, point, control->viewport()->mapToGlobal(point));
  QApplication::sendEvent(control->viewport(), &again);
  // A request from the keyboard goes to the control itself and not to its viewport. Both ways in
  // must be blocked, and neither may add a second signal to the one from the release.
  QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, point, control->mapToGlobal(point));
  QApplication::sendEvent(control, &keyboard);
  DrainEvents();
  EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
  EXPECT_EQ(menus.size(), 1);
}

// The prefix counts only at the very start of the address, so a leading space or a prefix inside a
// query is no match. Slashes are dropped wherever they stand and letters become capitals:
// "0101/2345/" gives "01012345" and "12p3*#" gives "12P3*#". A bare prefix is still a match, with
// an empty number.
TEST(PhoneDialNumber, TakesTheAddressAfterThePrefixWithoutSlashes) {
  struct Case {
    std::wstring url;
    bool dial;
    std::string number;
  } cases[] = {
      {L"phone-dial://0101/2345/", true, "01012345"},
      {L"phone-dial://12p3*#", true, "12P3*#"},
      {L"phone-dial://", true, ""},
      {L"http://host/?to=phone-dial://1", false, ""},
      {L" phone-dial://1", false, ""},
      {L"phone-dial:/1", false, ""},
  };
  for (const Case& c : cases) {
    // Starting from a text that no case expects shows that a match really writes the number, also
    // when the number is empty.
    std::string number = "unchanged";
    EXPECT_EQ(PhoneDialNumber(c.url, number), c.dial) << std::string(c.url.begin(), c.url.end());
    if (c.dial) {
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST_F(HtmlCtrlTest, BrowserDialsPhoneLinksOfAServedPage) {
  lindro::test::TempDir root;
  // Created after the folder it serves, so it is destroyed before that folder is removed.
  lindro::test::WebServerProcess server(root.path());
  WritePage(root.path(), "service.html",
            "<html><head><meta charset=\"utf-8\"></head><body><p>Service \xE4\xBD\xA0</p>"
            "<p><a href=\"phone-dial://0101/2345/\">call us</a></p>"
            "<p><a href=\"phone-dial://12p3\">extension</a></p>"
            "<p><a href=\"phone-dial://0755 8888\">spaced</a></p>"
            "<p><a href=\"" +
                server.url("/page.html?back=phone-dial://99") +
                "\">more</a></p>"
                "<p><a href=\"/help.html\">help</a></p>"
                "<p><a href=\"app:refresh\">app</a></p>"
                "<p><img src=\"/picture.png\"></p></body></html>");
  RecordingDialer dialer;
  SetPageDialer(&dialer);
  auto* browser = Make<CBrowser>();
  // The browser gets a table that does contain "refresh", so the absence of commands further down
  // is due to the browser's own handling of "app:" links and not to a missing entry.
  browser->SetAppCommandTable(kCommands);
  EXPECT_STREQ(browser->metaObject()->className(), "CHtmlCtrl");  // no class record of its own
  QSignalSpy commands(browser, &CHtmlCtrl::Command);
  const std::string address = server.url("/service.html?zonecode=010");
  ASSERT_TRUE(Load(browser, std::wstring(address.begin(), address.end())));
  EXPECT_TRUE(browser->ErrorText().isEmpty()) << browser->ErrorText().toStdString();
  const QString shown = browser->toPlainText();
  EXPECT_TRUE(shown.contains(QString::fromUtf8("Service \xE4\xBD\xA0")));

  // The number is dialled through the main window; the page stays and nothing is fetched.
  ClickLink(browser, "phone-dial://0101/2345/");
  ClickLink(browser, "phone-dial://12p3");
  // A parsed address would carry the space as %20. The dialer is expected to get "0755 8888" with
  // the space intact, so the raw href has to be what is used.
  ClickLink(browser, "phone-dial://0755 8888");  // as written, not as a parsed address
  ASSERT_EQ(dialer.calls.size(), 3u);
  EXPECT_EQ(dialer.calls[0].number, "01012345");
  EXPECT_EQ(dialer.calls[0].flag, 0u);
  EXPECT_EQ(dialer.calls[1].number, "12P3");
  EXPECT_EQ(dialer.calls[2].number, "0755 8888");

  // Other links, also one that merely contains the prefix and "app:" ones, go to the shell.
  ClickLink(browser, QString::fromStdString(server.url("/page.html?back=phone-dial://99")));
  ClickLink(browser, "/help.html");
  ClickLink(browser, "app:refresh");
  DrainEvents();
  EXPECT_EQ(dialer.calls.size(), 3u);
  EXPECT_TRUE(commands.isEmpty());
  ASSERT_EQ(launches_.size(), 2u);  // the shell refuses "app:" itself
  EXPECT_EQ(launches_[0], (std::vector<std::string>{"xdg-open", server.url("/page.html?back=phone-dial://99")}));
  EXPECT_EQ(launches_[1], (std::vector<std::string>{"xdg-open", server.url("/help.html")}));

  EXPECT_EQ(browser->toPlainText(), shown);
  // Only the page itself was fetched: no picture, no followed link.
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/service.html?zonecode=010"}));
  SetPageDialer(nullptr);
}

TEST_F(HtmlCtrlTest, FailuresShowAMessageInsteadOfABlankPage) {
  lindro::test::TempDir root;
  lindro::test::WebServerProcess server(root.path());
  WriteFileBytes(root.path() / "big.html", "<p>" + std::string(5000, 'x') + "</p>");
  WriteFileBytes(root.path() / "small.html", "<p>small page</p>");
  WriteFileBytes(root.path() / "gbk.html", "<meta charset=\"gbk\"><p>\xC4\xE3\xBA\xC3</p>");
  // Python's server answers a folder asked for without its final slash with a redirect to the
  // address with the slash, and there serves index.html. That makes "/moved" a redirect.
  fs::create_directories(root.path() / "moved");
  WriteFileBytes(root.path() / "moved/index.html", "<p>moved page</p>");
  // The server names the content type by the file's extension, and 100 bytes are far below the
  // limit of its case, so the type is what gets this one refused.
  WriteFileBytes(root.path() / "picture.png", std::string(100, '\x89'));
  auto wide = [](const std::string& text) { return std::wstring(text.begin(), text.end()); };
  // Only the stalled page is meant to run out of time; the others have a wait's deadline.
  constexpr int kWait = lindro::test::kEventDeadlineMs;
  // The same stalled address appears twice. With a limit of 10000000 bytes and 300 ms it runs out
  // of time; with 100000 bytes and a long wait it is refused for the size it announces, before the
  // body has come.
  struct Case {
    const char* what;
    std::wstring address;
    int timeoutMs;
    int64_t sizeLimit;
    const char* reason;  // empty: shown
    const char* shows = "";
  } cases[] = {
      {"missing file", (folders_.data() / "none.html").wstring(), kWait, 100000, "The file was not found."},
      {"not found", wide(server.url("/none.html")), kWait, 100000, "The server answered with status 404."},
      {"stalled", wide(server.url("/stall/page.html")), 300, 10000000, "The page did not answer in time."},
      {"too large", wide(server.url("/big.html")), kWait, 1000, "The page is too large to show."},
      {"announced too large", wide(server.url("/stall/page.html")), kWait, 100000, "The page is too large to show."},
      {"not a page", wide(server.url("/picture.png")), kWait, 100000, "This kind of content cannot be shown here."},
      {"other scheme", L"ftp://127.0.0.1/x.html", kWait, 100000,
       "Only local files and web addresses (http, https) can be shown here."},
      {"small page", wide(server.url("/small.html")), kWait, 1000, "", "small page"},
      {"declared charset", wide(server.url("/gbk.html")), kWait, 1000, "", "\xE4\xBD\xA0\xE5\xA5\xBD"},
      {"redirected", wide(server.url("/moved")), kWait, 1000, "", "moved page"},
      {"blank", L"about:blank?zonecode=010", kWait, 1000, ""},
  };
  // One control serves all the cases in turn, so a page shown after a failure also proves that the
  // old error text was cleared.
  auto* control = Make<CHtmlCtrl>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    control->SetFetchLimits(c.timeoutMs, c.sizeLimit);
    QSignalSpy loaded(control, &CHtmlCtrl::PageLoaded);
    control->Navigate(c.address);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, lindro::test::kEventDeadlineMs));
    EXPECT_FALSE(control->IsLoading());
    EXPECT_EQ(control->ErrorText().toStdString(), c.reason);
    // The signal's argument is true for a page that was shown and false when the error message
    // took its place.
    EXPECT_EQ(loaded[0][0].toBool(), std::string(c.reason).empty());
    if (*c.reason) {
      EXPECT_TRUE(control->toPlainText().contains("The page could not be shown."));
      EXPECT_TRUE(control->toPlainText().contains(QString::fromStdString(c.reason)));
    }
    EXPECT_TRUE(control->toPlainText().contains(QString::fromUtf8(c.shows))) << control->toPlainText().toStdString();
  }
  // This looks at what the last case left behind, so "blank" has to stay at the end of the list.
  EXPECT_TRUE(control->toPlainText().isEmpty());

  // Nobody listening: the network's own reason.
  QSignalSpy loaded(control, &CHtmlCtrl::PageLoaded);
  control->Navigate(L"http://127.0.0.1:1/page.html");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !loaded.isEmpty(); }, lindro::test::kEventDeadlineMs));
  EXPECT_FALSE(loaded[0][0].toBool());
  // The wording comes from the network code and may differ between systems, so it is enough that
  // there is some.
  EXPECT_FALSE(control->ErrorText().isEmpty());
}

TEST_F(HtmlCtrlTest, ANewAddressAbandonsTheFetchUnderWay) {
  lindro::test::TempDir root;
  lindro::test::WebServerProcess server(root.path());
  auto* control = Make<CHtmlCtrl>();
  // Both limits are set high so that neither the timer nor the size can end the stalled fetch.
  // What ends it must be the new address.
  control->SetFetchLimits(60000, 10000000);
  QSignalSpy loaded(control, &CHtmlCtrl::PageLoaded);
  const std::string stalled = server.url("/stall/x");
  control->Navigate(std::wstring(stalled.begin(), stalled.end()));
  EXPECT_TRUE(control->IsLoading());
  // Waits until the request has reached the server; otherwise the second address might replace a
  // fetch that had not really begun.
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_TRUE(Load(control, WritePage(folders_.data(), "local.html", "<p>local page</p>").wstring()));
  EXPECT_FALSE(control->IsLoading());
  DrainEvents();
  // This spy has watched since before the first Navigate, so the single signal shows that the
  // abandoned fetch reported neither success nor failure.
  ASSERT_EQ(loaded.size(), 1);
  EXPECT_TRUE(loaded[0][0].toBool());
  EXPECT_TRUE(control->toPlainText().contains("local page"));
}

TEST_F(HtmlCtrlTest, RedirectsAreFollowedUpToTheLimitAndPastItAMessageSaysSo) {
  lindro::test::TempDir root;
  lindro::test::WebServerProcess server(root.path());
  WriteFileBytes(root.path() / "small.html", "<p>small page</p>");
  auto* control = Make<CHtmlCtrl>();
  control->SetFetchLimits(lindro::test::kEventDeadlineMs, 100000);
  auto load = [&](const std::string& path) {
    const std::string address = server.url(path);
    // The server's list grows over the whole test, so the requests of one load are the difference
    // between before and after.
    const size_t before = server.requests().size();
    EXPECT_TRUE(Load(control, std::wstring(address.begin(), address.end()))) << path;
    return server.requests().size() - before;
  };
  // The first request and one more for every redirect followed. The five redirects of this path
  // fit exactly within the limit.
  EXPECT_EQ(load("/redirect/5/small.html"), 1u + CHtmlCtrl::kMaxRedirects);
  EXPECT_TRUE(control->ErrorText().isEmpty()) << control->ErrorText().toStdString();
  EXPECT_TRUE(control->toPlainText().contains("small page"));
  for (const std::string path : {"/redirect/6/small.html", "/loop/page.html"}) {
    SCOPED_TRACE(path);
    // As many requests as for the page that just fits: the redirect past the limit is refused
    // without being asked for, and an endless loop ends at the same point.
    EXPECT_EQ(load(path), 1u + CHtmlCtrl::kMaxRedirects);
    EXPECT_EQ(control->ErrorText().toStdString(), "The page redirects too many times.");
    EXPECT_TRUE(control->toPlainText().contains("The page redirects too many times."));
    EXPECT_FALSE(control->IsLoading());
  }
}

// What the document Qt lays out holds: its deepest nesting of tables (frames) and of lists, its
// blocks and the characters of its text.
struct LaidOut {
  int tableDepth = 0;
  int listDepth = 0;
  int blocks = 0;
  int64_t text = 0;
};

// The frame passed in counts as 0 and each level below it adds 1, so the root frame of a page with
// a table inside a table's cell gives 2.
int TableDepth(QTextFrame* frame) {
  int deepest = 0;
  for (QTextFrame* child : frame->childFrames()) deepest = std::max(deepest, 1 + TableDepth(child));
  return deepest;
}

LaidOut WhatIsLaidOut(QTextDocument& document) {
  LaidOut laid;
  laid.tableDepth = TableDepth(document.rootFrame());
  laid.blocks = document.blockCount();
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // A block's length includes its separator: "abc" has length 4 and adds 3. The sum therefore
    // leaves out line ends, unlike toPlainText().
    laid.text += block.length() - 1;  // less its separator
    // For a list read from HTML, Qt keeps the nesting level as the indent of the list's format.
    if (QTextList* list = block.textList()) laid.listDepth = std::max(laid.listDepth, list->format().indent());
  }
  return laid;
}

// Pages that Qt's rich text would lay out for minutes, or overflow its stack on, are bounded
// before they are laid out: what Qt is given holds no deeper nesting, no more blocks and no more
// text than the bounds allow, and keeps the page's text up to where it was cut. How fast such a
// page shows is a row of bench/report.sh; a guard only ends the run on a freeze.
TEST_F(HtmlCtrlTest, ARemotePageIsBoundedBeforeItIsLaidOut) {
  lindro::test::TempDir root;
  lindro::test::WebServerProcess server(root.path());
  const HtmlBounds bounds;
  auto* control = Make<CHtmlCtrl>();
  for (const lindro::bench::HostilePage& c : lindro::bench::HostilePages()) {
    SCOPED_TRACE(c.file);
    WriteFileBytes(root.path() / c.file, c.page);
    const std::string address = server.url(std::string("/") + c.file);
    {
      // The guard covers loading, layout and painting and ends with this block, so the time taken
      // by the checks below does not count.
      const lindro::test::HangGuard shown(std::string(c.file) + ": the page froze the window");
      ASSERT_TRUE(Load(control, std::wstring(address.begin(), address.end())));
      // Qt lays out long documents lazily. Asking for the size forces the layout of the whole
      // page, not just of the part in view.
      control->document()->documentLayout()->documentSize();
      control->viewport()->repaint();
    }
    EXPECT_TRUE(control->ErrorText().isEmpty()) << control->ErrorText().toStdString();

    const LaidOut laid = WhatIsLaidOut(*control->document());
    EXPECT_LE(laid.tableDepth, bounds.maxTableDepth);
    EXPECT_LE(laid.listDepth, bounds.maxDepth);
    // A plain page's blocks are its lines.
    if (!c.plainText) {
      // The extra one is the block that a QTextDocument has even when it is empty.
      EXPECT_LE(laid.blocks, bounds.maxElements + 1);
    }
    const QString text = control->toPlainText();
    // Of a plain page the line ends are text too.
    EXPECT_LE(c.plainText ? text.size() : laid.text, bounds.maxText);
    // Cutting takes from the end, so the beginning of the page has to survive in all of them.
    EXPECT_TRUE(text.startsWith("top")) << text.left(100).toStdString();
    EXPECT_TRUE(text.contains(c.shows));
    if (c.file == std::string_view("text.html") || c.plainText) {
      // The text up to the cut, as the page has it, and as much as the bound allows.
      EXPECT_TRUE(QString::fromUtf8(c.page).startsWith(text)) << text.right(100).toStdString();
      // One less than the bound is allowed because a cut never splits a character: when a
      // surrogate pair would straddle the bound, both halves are left out.
      EXPECT_GE(c.plainText ? text.size() : laid.text, bounds.maxText - 1);
    }
  }
}

TEST_F(HtmlCtrlTest, ARemotePageGetsNoResourceAtAll) {
  lindro::test::TempDir root;
  lindro::test::TempDir local;
  lindro::test::WebServerProcess server(root.path());
  // A real picture of 35 pixels, so a page that did get hold of it would show a size other than
  // kBlank.
  const fs::path secret = local.path() / "secret.png";
  WritePicture(secret, 7, 5);
  WriteFileBytes(local.path() / "secret.css", "p { color: red }");
  FifoGuard fifo(local.path() / "pipe.png");
  // The files are named both as file addresses and as bare paths. The FIFO and /dev/zero are there
  // because reading them would block or never end.
  const QString names[] = {
      QString::fromStdString("file://" + secret.string()),
      QString::fromStdString(secret.string()),
      QString::fromStdString("file://" + (local.path() / "pipe.png").string()),
      QString::fromStdString((local.path() / "pipe.png").string()),
      "file:///dev/zero",
      "/dev/zero",
  };
  std::string html = "<html><head><link rel=\"stylesheet\" href=\"file://" + (local.path() / "secret.css").string() +
                     "\"></head><body><p>remote</p>";
  for (const QString& name : names) html += "<p><img src=\"" + name.toStdString() + "\"></p>";
  WriteFileBytes(root.path() / "page.html", html + "</body></html>");

  auto* control = Make<CHtmlCtrl>();
  const std::string address = server.url("/page.html");
  ASSERT_TRUE(Load(control, std::wstring(address.begin(), address.end())));
  ASSERT_TRUE(control->ErrorText().isEmpty()) << control->ErrorText().toStdString();
  ASSERT_TRUE(control->toPlainText().contains("remote"));
  control->viewport()->repaint();  // lays the pictures out
  DrainEvents();
  for (const QString& name : names) {
    EXPECT_EQ(ResourceSize(control, QTextDocument::ImageResource, name), kBlank) << name.toStdString();
  }
  // Pictures have a blank pixel as their replacement; a refused style sheet is simply nothing,
  // hence 0.
  EXPECT_EQ(ResourceSize(control, QTextDocument::StyleSheetResource,
                         QString::fromStdString("file://" + (local.path() / "secret.css").string())),
            0);
  EXPECT_FALSE(fifo.Finish()) << "the page waited on a FIFO";
  EXPECT_EQ(server.requests(), (std::vector<std::string>{"/page.html"}));
}

TEST_F(HtmlCtrlTest, ALocalPageShowsOnlyRegularFilesUnderItsOwnFolder) {
  lindro::test::TempDir root;
  const fs::path folder = root.path() / "page";
  // The pixel counts tell the files apart: 35 here, 6 for the one in the subfolder and 143 for the
  // one outside, which no case may give.
  WritePicture(folder / "pic.png", 7, 5);
  WritePicture(folder / "sub" / "deep.png", 3, 2);
  WritePicture(root.path() / "outside.png", 11, 13);
  // A link is judged by where it leads and not by its own place: this one stays under the page's
  // folder and is shown, while the next leads out and is not.
  fs::create_symlink(folder / "sub" / "deep.png", folder / "inside-link.png");
  fs::create_symlink(root.path() / "outside.png", folder / "outside-link.png");
  fs::create_symlink("/dev/zero", folder / "zero.png");
  // A linked folder leads out of the page's folder without any ".." in the name, so
  // "up/outside.png" passes a check that looks at the text of the path alone.
  fs::create_symlink(root.path(), folder / "up");
  WriteFileBytes(folder / "big.png", std::string(30000, 'x'));
  FifoGuard fifo(folder / "pipe.png");
  const QString outside = QString::fromStdString((root.path() / "outside.png").string());
  QByteArray written;
  QBuffer buffer(&written);
  ASSERT_TRUE(buffer.open(QIODevice::WriteOnly) && Picture(2, 3).save(&buffer, "PNG"));
  struct Case {
    QString name;
    qint64 size;
  } cases[] = {
      {"pic.png", 35},
      {"./sub/deep.png", 6},
      {"inside-link.png", 6},
      {QString::fromStdString("file://" + (folder / "pic.png").string()), 35},
      {"data:image/png;base64," + QString::fromLatin1(written.toBase64()), 6},
      {"data:image/png;base64,bm90IGEgcGljdHVyZQ==", kBlank},
      {"../outside.png", kBlank},
      {"sub/../../outside.png", kBlank},
      {outside, kBlank},
      {"file://" + outside, kBlank},
      {"outside-link.png", kBlank},
      {"up/outside.png", kBlank},
      {"zero.png", kBlank},
      {"file:///dev/zero", kBlank},
      {"/dev/zero", kBlank},
      {"pipe.png", kBlank},
      {QString::fromStdString((folder / "pipe.png").string()), kBlank},
      {"big.png", kBlank},
      {"missing.png", kBlank},
      {"sub", kBlank},
  };
  std::string html = "<html><body><p>local</p>";
  for (const Case& c : cases) html += "<p><img src=\"" + c.name.toStdString() + "\"></p>";
  const fs::path page = WritePage(folder, "page.html", html + "</body></html>");

  auto* control = Make<CHtmlCtrl>();
  // The limit lies between the pictures that are to be shown and the 30000 bytes of big.png, which
  // is refused further down as a page too.
  control->SetFetchLimits(lindro::test::kEventDeadlineMs, 20000);
  ASSERT_TRUE(Load(control, page.wstring()));
  ASSERT_TRUE(control->ErrorText().isEmpty()) << control->ErrorText().toStdString();
  control->viewport()->repaint();
  DrainEvents();
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceSize(control, QTextDocument::ImageResource, c.name), c.size) << c.name.toStdString();
  }
  WriteFileBytes(folder / "style.css", "p { color: red }");
  WriteFileBytes(root.path() / "secret.css", "p { color: blue }");
  // The 16 bytes of the file. The style sheets are written after the page was loaded, so they are
  // read when asked for, under the same rule about folders as the pictures.
  EXPECT_EQ(ResourceSize(control, QTextDocument::StyleSheetResource, "style.css"), 16);
  EXPECT_EQ(ResourceSize(control, QTextDocument::StyleSheetResource, "../secret.css"), 0);
  EXPECT_FALSE(fifo.Finish()) << "the page waited on a FIFO";

  // The page itself: a regular file within the size limit.
  const struct {
    fs::path page;
    const char* reason;
  } pages[] = {
      {folder / "big.png", "The file could not be read."},
      {folder / "pipe.png", "The file was not found."},
      {"/dev/zero", "The file was not found."},
  };
  for (const auto& p : pages) {
    ASSERT_TRUE(Load(control, p.page.wstring()));
    // The reason depends on the kind of file: a regular file over the limit could not be read,
    // while a FIFO or a device is treated as if no file were there.
    EXPECT_EQ(control->ErrorText().toStdString(), p.reason) << p.page;
  }
}

}  // namespace
