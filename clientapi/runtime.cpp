#include "clientapi/runtime.h"

#include <random>

#include "platform/codepage/codepage.h"

namespace netmoor {

namespace {

uint64_t RandomSeed() {
  std::random_device device;
  return (uint64_t{device()} << 32) ^ device();
}

}  // namespace

Runtime::Runtime(std::unique_ptr<Clock> clock, std::optional<uint64_t> seed)
    : clock_(clock ? std::move(clock) : std::make_unique<SteadyClock>()),
      socket_(logger_),
      session_(logger_, socket_, *clock_, seed ? *seed : RandomSeed()),
      listener_(session_, files_),
      commands_(session_, listener_, files_),
      jobs_(logger_, listener_) {
  session_.setListener(&listener_);
  session_.setCommandHandler(&commands_);
  session_.setConnectHooks(&jobs_);
}

Runtime::~Runtime() { stop(); }

ServerSettings Runtime::configure(std::shared_ptr<HostNotifier> host, const std::filesystem::path& configuration,
                                  const Folders& folders) {
  namespace cp = platform::codepage;
  // Inside one of our programs the code page is the program's, settled from its language and this
  // same override before it loaded us. Any other host gets the override, or 1252.
  if (!cp::UsesProgramAnsiCodePage())
    if (unsigned codePage = ReadAnsiCodePage(configuration)) cp::SetAnsiCodePage(codePage);
  folders_ = folders;
  configuration_ = configuration;
  files_.setLocations(folders.program, configuration);
  listener_.setFolders(folders);
  jobs_.configure(host, folders, configuration);
  logger_.setFilePath(LogFile(folders));
  server_ = ReadServerSettings(configuration);
  session_.setServer(server_.address, server_.port);
  session_.setHost(std::move(host));
  return server_;
}

void Runtime::stop() {
  logger_.releaseSends();
  if (auto host = session_.host()) host->releaseSends();
  jobs_.requestStop();
  session_.shutdown();
  jobs_.join();
}

}  // namespace netmoor
