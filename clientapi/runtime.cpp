#include "clientapi/runtime.h"

#include <random>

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
      commands_(session_, listener_, files_) {
  session_.setListener(&listener_);
  session_.setCommandHandler(&commands_);
}

Runtime::~Runtime() { stop(); }

ServerSettings Runtime::configure(std::shared_ptr<HostNotifier> host, const std::filesystem::path& configuration,
                                  const Folders& folders) {
  folders_ = folders;
  configuration_ = configuration;
  files_.setLocations(folders.program, configuration);
  logger_.setFilePath(LogFile(folders));
  ServerSettings server = ReadServerSettings(configuration);
  session_.setServer(server.address, server.port);
  session_.setHost(std::move(host));
  return server;
}

void Runtime::stop() {
  logger_.releaseSends();
  session_.shutdown();
}

}  // namespace netmoor
