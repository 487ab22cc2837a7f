/*
 * Checks which targets may be handed to the desktop, in what form, and which result the caller
 * gets back. Every target goes through sh::Open, which either refuses without starting anything or
 * passes xdg-open a single argument. The first fixture swaps the launcher for one that records the
 * argument list and returns a preset outcome, so nothing runs. The second uses the real launcher
 * with a script named xdg-open placed first in PATH. Both keep the previous launcher and put it
 * back when the test ends.
 */
#include "platform/shell/shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.h"

namespace fs = std::filesystem;
namespace sh = platform::shell;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::TempDir;
using lindro::test::WriteFileBytes;

namespace {

// Program and data folders in temporary folders, and a launcher that records what would run.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() : app_("LINDRO_APP_DIR", (appRoot_.path()).string()) {
    fs::create_directories(folders_.data());
    // The lambda holds this fixture's address, so it must not stay installed longer than the
    // fixture lives.
    previous_ = sh::SetLauncher([this](const std::vector<std::string>& argv) {
      runs_.push_back(argv);
      return result_;
    });
  }
  // Runs before the members are destroyed, so the launcher never refers to a dead runs_ or
  // result_.
  ~ShellTest() override { sh::SetLauncher(previous_); }

  fs::path App() const { return appRoot_.path(); }
  fs::path Data() const { return folders_.data(); }

  IsolatedFolders folders_;
  // Must stay declared before app_, which takes its path during construction; members are built in
  // the order of declaration.
  TempDir appRoot_;
  ScopedEnv app_;
  sh::Launcher previous_;
  std::vector<std::vector<std::string>> runs_;
  // Started and ended with status 0, unless a test sets another outcome.
  sh::LaunchResult result_{true, 0};
};

}  // namespace

TEST_F(ShellTest, AddressesOfTheAllowedSchemesOnly) {
  struct Case {
    std::string target;
    int result;
    std::string argument;  // what xdg-open gets, for an opened one
  };
  // Encoding leaves a valid escape such as %41 alone, but turns %zz into %25zz because zz is not
  // hex. Scheme and parameter names match in either case and keep their spelling. An escaped name
  // such as %61ttach gets no further than a plain one, and when no parameter is left the question
  // mark goes too.
  const Case cases[] = {
      {"http://example.com/a?b=1&c=2#top", sh::kOpened, "http://example.com/a?b=1&c=2#top"},
      {"HTTPS://example.com/", sh::kOpened, "HTTPS://example.com/"},
      {"mailto:a@example.com;b@example.com", sh::kOpened, "mailto:a@example.com;b@example.com"},
      {"msnim:chat?contact=a@example.com", sh::kOpened, "msnim:chat?contact=a@example.com"},
      {"tencent://message/?uin=123&site=Corvel Phone", sh::kOpened,
       "tencent://message/?uin=123&site=Corvel%20Phone"},
      {"skype:someone?call", sh::kOpened, "skype:someone?call"},
      {"callto:someone", sh::kOpened, "callto:someone"},
      {"http://example.com/\xE4\xBD\xA0 \"q\"<x>%zz%41", sh::kOpened,
       "http://example.com/%E4%BD%A0%20%22q%22%3Cx%3E%25zz%41"},
      {"about:blank", sh::kAccessDenied, ""},
      {"file:///etc/passwd", sh::kAccessDenied, ""},
      {"javascript:alert(1)", sh::kAccessDenied, ""},
      {"ftp://example.com/", sh::kAccessDenied, ""},
      {"smb://server/share", sh::kAccessDenied, ""},
      {"http:example.com", sh::kAccessDenied, ""},
      {"mailto:", sh::kAccessDenied, ""},
      // Mail addresses keep the subject, body, cc and bcc parameters only.
      {"mailto:a@example.com?subject=Hi&body=x%20y&cc=c@example.com&BCC=d@example.com", sh::kOpened,
       "mailto:a@example.com?subject=Hi&body=x%20y&cc=c@example.com&BCC=d@example.com"},
      {"mailto:a@example.com?attach=/home/ann/.ssh/id_rsa&subject=Hi", sh::kOpened, "mailto:a@example.com?subject=Hi"},
      {"MAILTO:a@example.com?%61ttach=x&Attachment=y&to=b@example.com", sh::kOpened, "MAILTO:a@example.com"},
      {"mailto:a@example.com?body=1#frag", sh::kOpened, "mailto:a@example.com?body=1"},
      {"mailto:?attach=/etc/passwd", sh::kAccessDenied, ""},
      {"", sh::kFileNotFound, ""},
  };
  for (const auto& c : cases) {
    // Cleared for each case, so the size below counts the launches of this target alone.
    runs_.clear();
    EXPECT_EQ(sh::Open(c.target), c.result) << c.target;
    if (c.result == sh::kOpened) {
      ASSERT_EQ(runs_.size(), 1u) << c.target;
      // The whole address must be one element of the list, whatever separators it contains.
      EXPECT_EQ(runs_[0], (std::vector<std::string>{"xdg-open", c.argument}));
    } else {
      EXPECT_TRUE(runs_.empty()) << c.target << " must not start anything";
    }
  }
}

// The folder followed by as many ".." as lead from it to the root, wherever the tests' folders lie.
static fs::path UpToTheRoot(const fs::path& folder) {
  // For "/tmp/x/data" the result is "/tmp/x/data/../../..", one step up for each of the three
  // names.
  fs::path up = folder;
  for (const auto& part : folder.relative_path()) {
    // A trailing slash yields an empty last element, which is no folder level and must not add a
    // step.
    if (!part.empty()) up /= "..";
  }
  return up;
}

TEST_F(ShellTest, OnlyTheProgramsOwnFilesAndNoPrograms) {
  WriteFileBytes(App() / "corvel.chm", "help");
  WriteFileBytes(Data() / "note.txt", "note");
  fs::create_directories(Data() / "VoiceRec");
  WriteFileBytes(App() / "LindroU", "#!/bin/sh\n");
  // The execute permission makes this a program, which is refused although it lies in the
  // program's own folder.
  fs::permissions(App() / "LindroU", fs::perms::owner_all);
  WriteFileBytes(Data() / "evil.desktop", "[Desktop Entry]\nExec=rm -rf ~\n");
  // Lies inside the data folder but leads out of it, so a check of the path's text alone would
  // accept it.
  fs::create_symlink("/etc/hosts", Data() / "hosts-link");
  TempDir elsewhere;
  WriteFileBytes(elsewhere / "export.csv", "a,b");

  struct Case {
    fs::path target;
    int result;
  };
  // /etc/hosts is tried three ways: through the link, by climbing out of the data folder with
  // "..", and directly. All must be refused.
  const Case cases[] = {
      {App() / "corvel.chm", sh::kOpened},
      {Data() / "note.txt", sh::kOpened},
      {Data() / "VoiceRec", sh::kOpened},
      {App() / "LindroU", sh::kAccessDenied},
      {Data() / "evil.desktop", sh::kAccessDenied},
      {Data() / "hosts-link", sh::kAccessDenied},
      {UpToTheRoot(Data()) / "etc" / "hosts", sh::kAccessDenied},
      {"/etc/hosts", sh::kAccessDenied},
      {"/bin/sh", sh::kAccessDenied},
      {elsewhere / "export.csv", sh::kAccessDenied},
      {Data() / "missing.txt", sh::kFileNotFound},
  };
  for (const auto& c : cases) {
    runs_.clear();
    EXPECT_EQ(sh::Open(c.target.string()), c.result) << c.target;
    EXPECT_EQ(runs_.size(), c.result == sh::kOpened ? 1u : 0u) << c.target;
  }
  runs_.clear();
  EXPECT_EQ(sh::Open((Data() / "note.txt").string()), sh::kOpened);
  // The handler gets the canonical path, with links and dots resolved, not the text the caller
  // gave.
  EXPECT_EQ(runs_.at(0), (std::vector<std::string>{"xdg-open", fs::canonical(Data() / "note.txt").string()}));

  // A place the program wrote to itself can be registered.
  sh::AllowPath(elsewhere.path());
  EXPECT_EQ(sh::Open((elsewhere / "export.csv").string()), sh::kOpened);

  // A help topic is dropped: the file itself is opened.
  runs_.clear();
  // The suffix after "::" is no part of the file name; the handler gets the plain path.
  EXPECT_EQ(sh::Open((App() / "corvel.chm").string() + "::Dialing"), sh::kOpened);
  EXPECT_EQ(runs_.at(0).at(1), fs::canonical(App() / "corvel.chm").string());
}

TEST_F(ShellTest, FilesOfTheUpdateFolderAreNeverOpenedTheFolderMayBeShown) {
  const fs::path update = Data() / "update";
  fs::create_directories(update / "old");
  WriteFileBytes(update / "setup.sh", "#!/bin/sh\n");
  WriteFileBytes(update / "readme.txt", "notes");
  WriteFileBytes(update / "old" / "package.zip", "zip");
  // The link lies outside the update folder while its target is inside, so the target has to
  // decide.
  fs::create_symlink(update / "readme.txt", Data() / "readme-link.txt");
  sh::AllowPath(update);  // not even a place registered by hand
  struct Case {
    fs::path target;
    int result;
  };
  // Location counts here, not the kind of file: readme.txt is refused like setup.sh, and the "."
  // in the middle of a path does not hide the folder. The two folders themselves may be opened.
  const Case cases[] = {
      {update / "setup.sh", sh::kAccessDenied},
      {update / "readme.txt", sh::kAccessDenied},
      {update / "old" / "package.zip", sh::kAccessDenied},
      {Data() / "readme-link.txt", sh::kAccessDenied},
      {Data() / "." / "update" / "readme.txt", sh::kAccessDenied},
      {update, sh::kOpened},
      {update / "old", sh::kOpened},
  };
  for (const auto& c : cases) {
    runs_.clear();
    EXPECT_EQ(sh::Open(c.target.string()), c.result) << c.target;
    EXPECT_EQ(runs_.size(), c.result == sh::kOpened ? 1u : 0u) << c.target;
  }
}

TEST_F(ShellTest, HandlerOutcomesInTheShellsConvention) {
  struct Case {
    sh::LaunchResult launch;
    int result;
  };
  // The first value says whether the handler started, the second its exit status if it has ended.
  // Status 2 means the file was not found; 3, 4 and a failed start all come back as no
  // association.
  const Case cases[] = {{{true, 0}, sh::kOpened},
                        {{true, std::nullopt}, sh::kOpened},  // still running: a browser was started
                        {{true, 2}, sh::kFileNotFound},
                        {{true, 3}, sh::kNoAssociation},
                        {{true, 4}, sh::kNoAssociation},
                        {{false, std::nullopt}, sh::kNoAssociation}};
  for (const auto& c : cases) {
    result_ = c.launch;
    EXPECT_EQ(sh::Open("skype:someone?call"), c.result);
  }
}

// The real launcher with a stand-in xdg-open that records its arguments.
class SpawnTest : public ::testing::Test {
 protected:
  SpawnTest()
      : path_("PATH", (bin_.path()).string() + ":/usr/bin:/bin"), previous_(sh::SetLauncher(sh::SpawnLauncher())) {}
  ~SpawnTest() override { sh::SetLauncher(previous_); }

  // Can be called again within a test to replace the script. The execute permission is needed for
  // the launcher to start it.
  void InstallHandler(const std::string& body) {
    WriteFileBytes(bin_ / "xdg-open", "#!/bin/sh\n" + body);
    fs::permissions(bin_ / "xdg-open", fs::perms::owner_all);
  }

  TempDir bin_;
  TempDir work_;
  ScopedEnv path_;
  sh::Launcher previous_;
};

TEST_F(SpawnTest, AnAddressWithShellMetacharactersOpensNothingElse) {
  const std::string out = (work_ / "args").string();
  // The script writes the number of its arguments, then each on its own line, so an address split
  // in two would show in the count.
  InstallHandler("printf '%s\\n' \"$#\" \"$@\" > '" + out + "'\n");
  const std::string w = work_.path().string();
  // Each way of chaining or substituting a command tries to create a file of its own, p1 to p6, so
  // a failure names the construct that got through.
  const std::string url = "http://example.com/a;touch " + w + "/p1&&touch " + w + "/p2|$(touch " + w +
                          "/p3)`touch " + w + "/p4`'\";touch${IFS}" + w + "/p5\n" + "touch " + w + "/p6";
  EXPECT_EQ(sh::Open(url), sh::kOpened);
  // The address contains a newline, which has to arrive encoded; a raw one would add a line.
  // Reading at once also relies on Open returning after this short script has ended.
  EXPECT_EQ(ReadFileBytes(out), "1\n" + sh::EncodeAddress(url) + "\n");
  for (const char* name : {"p1", "p2", "p3", "p4", "p5", "p6"}) EXPECT_FALSE(fs::exists(work_ / name)) << name;
}

TEST_F(SpawnTest, FailuresOfTheHandlerAreReported) {
  InstallHandler("exit 3\n");
  EXPECT_EQ(sh::Open("skype:someone?call"), sh::kNoAssociation);
  InstallHandler("exit 0\n");
  EXPECT_EQ(sh::Open("skype:someone?call"), sh::kOpened);
  fs::remove(bin_ / "xdg-open");
  // Without the system folders in PATH, an xdg-open installed on the machine cannot take the place
  // of the removed script.
  ScopedEnv emptyPath("PATH", bin_.path().string());
  EXPECT_EQ(sh::Open("skype:someone?call"), sh::kNoAssociation) << "no handler installed";
}

TEST_F(SpawnTest, TheHandlerInheritsNoDescriptorOfOurs) {
  const std::string out = (work_ / "fds").string();
  // $$ is the shell's own process id, so the listing shows what the handler was given, not what ls
  // opened.
  InstallHandler("ls /proc/$$/fd > '" + out + "'\n");
  int fd = ::open("/dev/null", O_RDONLY);  // no close-on-exec, like a careless lock file
  ASSERT_GE(fd, 0);
  // The copy has no close-on-exec flag, so it would pass to the child unless the launcher closes
  // it. A number this high is not mistaken for one the shell opens itself.
  ASSERT_EQ(::dup2(fd, 200), 200);
  ::close(fd);
  EXPECT_EQ(sh::Open("mailto:a@example.com"), sh::kOpened);
  ::close(200);
  const std::string fds = ReadFileBytes(out);
  // An empty listing would let the next check pass without having shown anything.
  EXPECT_FALSE(fds.empty());
  EXPECT_EQ(fds.find("200"), std::string::npos) << fds;
}
