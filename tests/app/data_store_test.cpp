/*
 * Checks a store that keeps named data sections in files, using a fake section that records each
 * request and can be told to refuse, fail or cut a write. A typical test registers the fake under
 * a version, marks it modified, saves or loads, then compares the bytes on disk and the requests
 * seen. The version picks folder, file name and code page, and files of older versions are
 * converted by a migration. The same fixture serves the tests of carried folders, backups, file
 * modes, links and disk space. Callbacks point into the fakes, so a fake has to outlive the
 * store's calls.
 */
#include "app/data_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <streambuf>
#include <vector>

#include "platform/codepage/codepage.h"
#include "platform/paths/damaged_files.h"
#include "support/failing_buffer.h"
#include "support/other_user.h"
#include "support/test_support.h"

namespace fs = std::filesystem;
namespace cp = platform::codepage;
using lindro::test::IsolatedFolders;
using lindro::test::ReadFileBytes;
using lindro::test::ScopedEnv;
using lindro::test::SourceDir;
using lindro::test::TempDir;
using lindro::test::FailingBuffer;
using lindro::test::WriteFileBytes;

namespace {

// The result is a list of names, so comparing it with an empty list prints the leftover files when
// a check fails.
const auto TemporarySaves = lindro::test::TemporarySavesIn;

// Whether the path is a save's fresh temporary file of the file: "<file>.<pid>-<n>.saving".
bool IsFreshSaveOf(const fs::path& path, const fs::path& file) {
  // The prefix is compared before the rest is cut off, because substr would throw on a name
  // shorter than the base. For "NotesU.DAT.4242-7.saving" the part left for the pattern is
  // ".4242-7.saving".
  const std::string name = path.filename().string(), base = file.filename().string();
  return path.parent_path() == file.parent_path() && name.rfind(base + ".", 0) == 0 &&
         std::regex_match(name.substr(base.size()), std::regex(R"(\.\d+-\d+\.saving)"));
}

// A section whose data is one text, kept in its file in the request's code page.
struct FakeSection {
  std::wstring text;
  // The versions this section agrees to load, save and verify; the default is the whole policy
  // table. A test narrows the set to make the store meet a refusal.
  std::set<int32_t> handled{100, 150, 200, 201, 210, 211};
  std::map<int32_t, std::wstring> olderBase;  // base name answered for these versions
  std::optional<size_t> failAfter;            // the save's stream fails after so many bytes
  // The save returns before it touches the stream, which tests that the store does not take the
  // section's word for it.
  bool claimSaved = false;                    // reports a save without writing anything
  std::optional<size_t> cutAt;                // the save loses what follows so many bytes, unnoticed
  // A request as it arrived. The path is copied because the section may change the one in the
  // request.
  struct Call {
    int32_t operation, version, codePage;
    std::wstring path;
  };
  std::vector<Call> calls;

  // The lambda holds this pointer, so the fake must not be moved once registered. Assigning a new
  // value to the same object is fine and is how tests change its behaviour under a live store.
  DataSectionCallback Callback() {
    return [this](DataStoreRequest& request) { return Handle(request); };
  }

  bool Handle(DataStoreRequest& request) {
    // Logged before anything is decided, so refused and failed requests are counted too.
    calls.push_back({request.operation, request.version, request.codePage, request.path.ToWString()});
    const fs::path path(request.path.Native());
    switch (request.operation) {
      case OpBaseName:
        // The older base name travels in the request while the result stays false. A true result
        // would instead mean that the section filled in the whole path itself.
        if (auto it = olderBase.find(request.version); it != olderBase.end()) request.baseName = it->second;
        return false;
      case OpLoad: {
        if (!handled.count(request.version)) return false;
        std::ifstream in(path, std::ios::binary);
        if (!in) return false;
        // Decoding follows the code page of the request, not one of the section's own, so the same
        // fake reads a GBK file of an older version and writes the UTF-8 file of the current one
        // during a migration.
        text = cp::ToWide(std::string(std::istreambuf_iterator<char>(in), {}), request.codePage);
        return true;
      }
      case OpSave: {
        if (!handled.count(request.version)) return false;
        if (claimSaved) return true;
        if (!request.output) return false;
        std::string bytes = cp::ToNarrow(text, request.codePage);
        // The shortened bytes are written without an error and the save reports success, so the
        // loss can only show when the file is read back by OpVerify.
        if (cutAt) bytes.resize(std::min(bytes.size(), *cutAt));
        // With no failAfter the limit is SIZE_MAX, which no test text reaches.
        FailingBuffer limited(*request.output, failAfter.value_or(SIZE_MAX));
        std::ostream out(&limited);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the state is read, so that an error held back until then still counts.
        // The wrapper and the store's stream keep separate state flags, hence both are asked
        // below.
        out.flush();
        return out.good() && request.output->good();
      }
      case OpDrop:
        // Dropping empties the text, so text found after a reload must have come from the file and
        // not from memory.
        text.clear();
        return true;
      case OpVerify: {
        if (!handled.count(request.version)) return false;
        std::ifstream in(path, std::ios::binary);
        // The file is compared with the text in memory and nothing is changed, so a failed check
        // still leaves the converted data held by the section.
        return in && cp::ToWide(std::string(std::istreambuf_iterator<char>(in), {}), request.codePage) == text;
      }
    }
    return false;
  }

  // A negative version counts the operation for all versions.
  int Count(int32_t operation, int32_t version = -1) const {
    int n = 0;
    for (const Call& call : calls)
      if (call.operation == operation && (version < 0 || call.version == version)) ++n;
    return n;
  }
};

bool ExistsAt(const fs::path& path) {
  // The link itself is looked at, not its target, so a dangling link counts as present where a
  // plain fs::exists(path) would miss it.
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Gives each test its own data, documents and program folders, with GBK as the ANSI code page. The
// code page is process-wide, so the previous one is put back in TearDown.
class DataStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(AppDir());
    previousAnsi_ = cp::AnsiCodePage();
    // Table rows with code page 0 are encoded in the ANSI code page. Fixing it to GBK makes the
    // expected bytes of those files the same on every machine.
    cp::SetAnsiCodePage(cp::kGbk);
  }
  void TearDown() override { cp::SetAnsiCodePage(previousAnsi_); }

  fs::path AppDir() const { return appRoot_.path() / "app"; }
  fs::path DataDir() const { return folders_.data(); }
  fs::path Documents() const { return folders_.documents(); }
  static fs::path Fixture(const std::string& name) { return SourceDir() / "tests/app/fixtures/data_store" / name; }

  // Copies a fixture ("app/..." or "data/...") into the program or data folder.
  void Place(const std::string& fixture) {
    // The first path component picks the folder and is then cut off: "app/PhoneRec/PhoneRec.DAT"
    // lands at PhoneRec/PhoneRec.DAT below the program folder, "data/Settings.DAT" directly in the
    // data folder.
    const fs::path target = (fixture.rfind("app/", 0) == 0 ? AppDir() : DataDir()) / fixture.substr(fixture.find('/') + 1);
    fs::create_directories(target.parent_path());
    fs::copy_file(Fixture(fixture), target, fs::copy_options::overwrite_existing);
  }

  static void Write(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    WriteFileBytes(path, bytes);
  }

  IsolatedFolders folders_;
  // Must stay declared before app_, whose initializer asks it for its path. Members are destroyed
  // in reverse, so the variable is put back before the folder it names goes away.
  TempDir appRoot_;
  ScopedEnv app_{"LINDRO_APP_DIR", (appRoot_.path() / "app").string()};
  unsigned previousAnsi_ = 0;
};

std::string Utf8(const std::wstring& text) { return cp::ToNarrow(text, cp::kUtf8); }
std::string Gbk(const std::wstring& text) { return cp::ToNarrow(text, cp::kGbk); }

// ---------------------------------------------------------------------------------------------
// File names

TEST_F(DataStoreTest, FileNamesByVersion) {
  struct Case {
    int32_t version, codePage;
    fs::path path;
  };
  // Version 100 has a folder of its own below the program folder and 150 puts the version into the
  // name. 200 and 201 share one file, as do 210 and 211, whose names end in U and whose text is
  // UTF-8. The pairs that share a name matter to the migration, which must not take a shared file
  // for an outdated one.
  const Case cases[] = {
      {100, 0, AppDir() / "Notes" / "Notes.DAT"},
      {150, 0, DataDir() / "Notes-v150.dat"},
      {200, 0, DataDir() / "Notes.DAT"},
      {201, 0, DataDir() / "Notes.DAT"},
      {210, 65001, DataDir() / "NotesU.DAT"},
      {211, 65001, DataDir() / "NotesU.DAT"},
      {999, 0, AppDir() / "Notes" / "Notes.DAT"},  // not in the table: the first row
  };
  FakeSection fake;
  for (const Case& c : cases) {
    const DataFilePolicy& row = DataStore::PolicyForVersion(c.version);
    EXPECT_EQ(row.codePage, c.codePage) << c.version;
    const DataSection section{L"Notes", c.version, fake.Callback(), true};
    EXPECT_EQ(fs::path(DataFilePolicy::MakePath(section, row).Native()), c.path) << c.version;
  }
  // Pins the size and both ends of the table: an unknown version falls back to the first row, so
  // the order of the rows is part of the behaviour.
  ASSERT_EQ(DataFilePolicies().size(), 6u);
  EXPECT_EQ(DataFilePolicies().front().version, 100);
  EXPECT_EQ(DataFilePolicies().back().version, 211);
}

// The base name is asked for per version. CallRegister answers PhoneRec for version 100 and
// nothing for 150, so the first path uses the older name and the second the section's own.
TEST_F(DataStoreTest, SectionMayNameAnOlderBaseOrAWholePath) {
  FakeSection fake;
  fake.olderBase[100] = L"PhoneRec";
  const DataSection older{L"CallRegister", 150, fake.Callback(), true};
  EXPECT_EQ(fs::path(DataFilePolicy::MakePath(older, DataStore::PolicyForVersion(100)).Native()),
            AppDir() / "PhoneRec" / "PhoneRec.DAT");
  EXPECT_EQ(fs::path(DataFilePolicy::MakePath(older, DataStore::PolicyForVersion(150)).Native()),
            DataDir() / "CallRegister-v150.dat");
  ASSERT_FALSE(fake.calls.empty());
  EXPECT_EQ(fake.calls[0].path, (AppDir() / "CallRegister" / "CallRegister.DAT").wstring())
      << "the request starts with the path built from the section name";

  // A true result makes the path in the request final, so neither the policy's folder nor its
  // suffix is added.
  const DataSection whole{L"Elsewhere", 210,
                          [](DataStoreRequest& request) {
                            request.path.AssignString(L"/some/where/file.bin");
                            return true;
                          },
                          false};
  EXPECT_EQ(DataFilePolicy::MakePath(whole, DataStore::PolicyForVersion(210)).ToWString(), L"/some/where/file.bin");
}

// ---------------------------------------------------------------------------------------------
// Saving

TEST_F(DataStoreTest, SaveWritesTheTemporaryFileThenReplacesTheOldOne) {
  // Declared ahead of the store because the callback below captures it by reference.
  std::string seenOld;
  FakeSection fake;  // sections outlive the store
  fake.text = L"新的内容";
  DataStore store;
  ASSERT_TRUE(fs::is_directory(DataDir())) << "the store creates the data folder";
  const fs::path file = DataDir() / "NotesU.DAT";
  Write(file, "old");
  store.RegisterSection(L"Notes", 210, [&](DataStoreRequest& request) {
    // Reads the real file in the middle of the save. Had the store opened that file for writing,
    // the old bytes would be gone by now.
    if (request.operation == OpSave) seenOld = ReadFileBytes(file);
    return fake.Handle(request);
  }, true);

  // Save returns false both for "nothing to do" and for a failure; IsModified tells the two apart
  // afterwards.
  EXPECT_FALSE(store.Save(L"Notes")) << "not modified";
  EXPECT_EQ(fake.Count(OpSave), 0);
  store.MarkModified(L"Notes");
  EXPECT_TRUE(store.IsModified(L"Notes"));
  EXPECT_TRUE(store.Save(L"Notes"));
  EXPECT_FALSE(store.IsModified(L"Notes"));

  ASSERT_EQ(fake.Count(OpSave), 1);
  // The last request logged is the save itself, so an ordinary save asks for no verification
  // afterwards as a migration does.
  const auto& save = fake.calls.back();
  EXPECT_TRUE(IsFreshSaveOf(fs::path(save.path), DataDir() / "NotesU.DAT")) << fs::path(save.path);
  EXPECT_EQ(save.version, 210);
  EXPECT_EQ(save.codePage, 65001);
  EXPECT_EQ(seenOld, "old") << "the old file is untouched while the new one is written";
  EXPECT_EQ(ReadFileBytes(file), Utf8(L"新的内容"));
  EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});
}

// Whatever goes wrong, three things must hold: the old bytes are still in place, no temporary file
// remains, and the section is still marked modified. The last is what makes a retry possible
// without any further change to the data.
TEST_F(DataStoreTest, FailedSaveKeepsTheOldFileAndStaysModified) {
  struct Case {
    const char* what;
    std::function<void(FakeSection&)> spoil;
    bool throws;
  };
  const fs::path file = DataDir() / "NotesU.DAT";
  // The cases differ in where the failure shows: in the stream after some bytes or none, in the
  // section's result, in a success with nothing written, and in an exception.
  const Case cases[] = {
      {"the stream fails after 3 bytes", [](FakeSection& f) { f.failAfter = 3; }, false},
      {"the stream fails at once", [](FakeSection& f) { f.failAfter = 0; }, false},
      {"the section refuses the version", [](FakeSection& f) { f.handled = {}; }, false},
      {"the section reports success without a file", [](FakeSection& f) { f.claimSaved = true; }, false},
      {"the section throws after writing part", [](FakeSection&) {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case starts from an absent data folder, which the store constructed below creates
    // again.
    fs::remove_all(DataDir());
    FakeSection fake;
    fake.text = L"new contents that are longer";
    c.spoil(fake);
    // A copy that the callback captures by reference, so that the retry further down can switch
    // the exception off while the case table stays const.
    bool throws = c.throws;
    DataStore store;
    Write(file, "old contents");
    store.RegisterSection(L"Notes", 210, [&](DataStoreRequest& request) {
      if (throws && request.operation == OpSave) {
        *request.output << "partial" << std::flush;
        throw std::runtime_error("disk gone");
      }
      return fake.Handle(request);
    }, true);
    store.MarkModified(L"Notes");
    // In the last case the section throws, and the exception must end here as a false result
    // instead of leaving SaveAllModified.
    EXPECT_FALSE(store.SaveAllModified());
    EXPECT_EQ(ReadFileBytes(file), "old contents");
    EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{}) << "the temporary file is deleted";
    EXPECT_TRUE(store.IsModified(L"Notes")) << "the next save-all tries again";

    // Once writing works again, the next save-all writes it.
    fake = FakeSection();
    fake.text = L"written at last";
    throws = false;
    // No MarkModified comes before this call: the mark left by the failed save is enough to have
    // the section written.
    EXPECT_TRUE(store.SaveAllModified());
    EXPECT_EQ(ReadFileBytes(file), "written at last");
    EXPECT_FALSE(store.IsModified(L"Notes"));
  }
}

// A disk that fills up: the failed save is told once, as long as that data keeps failing; the old
// file stays as it was; once a save succeeds, a later failure is told again. Data saved beside the
// sections reports its saves to the same list.
TEST_F(DataStoreTest, AFailedSaveIsToldOnceUntilItsDataIsSavedAgain) {
  const fs::path file = DataDir() / "NotesU.DAT";
  Write(file, "old contents");
  FakeSection fake;
  fake.text = L"a call that must not be lost";
  fake.failAfter = 0;  // every write fails, as on a full disk
  DataStore store;
  store.RegisterSection(L"Notes", 210, fake.Callback(), true);
  std::vector<std::wstring> told;
  // The signal and the message on stderr are checked side by side, since both follow the same rule
  // of telling a failure once per run of failures.
  store.SaveFailed.connect([&](const std::wstring& name) { told.push_back(name); });

  EXPECT_FALSE(store.Save(L"Notes")) << "never modified: nothing to save";
  EXPECT_TRUE(store.FailingSaves().empty()) << "and nothing failed";

  store.MarkModified(L"Notes");
  // Each capture has to be closed by GetCapturedStderr before the next one starts, so they come in
  // pairs even where the text is not looked at.
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.SaveAllModified());
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Corvel: Notes could not be saved; it is tried again at the next save\n");
  EXPECT_EQ(told, std::vector<std::wstring>{L"Notes"});
  EXPECT_EQ(store.FailingSaves(), std::vector<std::wstring>{L"Notes"});
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.SaveAllModified());
  // A direct Save counts as the same run of failures as SaveAllModified, so it stays silent too.
  EXPECT_FALSE(store.Save(L"Notes"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "said once";
  EXPECT_EQ(told, std::vector<std::wstring>{L"Notes"});
  EXPECT_EQ(ReadFileBytes(file), "old contents");
  EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});

  testing::internal::CaptureStderr();
  // No section is called ShortMsg. ReportSave takes a bare name, so data kept outside the store
  // shares the list and the rule of being told once.
  store.ReportSave(L"ShortMsg", false);
  store.ReportSave(L"ShortMsg", false);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(told, (std::vector<std::wstring>{L"Notes", L"ShortMsg"}));
  EXPECT_EQ(store.FailingSaves(), (std::vector<std::wstring>{L"Notes", L"ShortMsg"}));

  // Space again: the next save writes what waited, and only the other data is still failing.
  fake.failAfter.reset();
  // Returns true although ShortMsg is still on the failing list: the result covers the sections
  // written by this call, and outside data leaves the list by its own ReportSave.
  EXPECT_TRUE(store.SaveAllModified());
  EXPECT_EQ(ReadFileBytes(file), "a call that must not be lost");
  EXPECT_EQ(store.FailingSaves(), std::vector<std::wstring>{L"ShortMsg"});
  store.ReportSave(L"ShortMsg", true);
  EXPECT_TRUE(store.FailingSaves().empty());

  // Full again: a new failure is told again.
  fake.failAfter = 0;
  fake.text = L"later";
  store.MarkModified(L"Notes");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.SaveAllModified());
  testing::internal::GetCapturedStderr();
  // Notes appears a second time because the successful save in between ended its first run of
  // failures.
  EXPECT_EQ(told, (std::vector<std::wstring>{L"Notes", L"ShortMsg", L"Notes"}));
  EXPECT_EQ(ReadFileBytes(file), "a call that must not be lost");

  // A store started over knows of no failure and tells nobody.
  store.Reset();
  EXPECT_TRUE(store.FailingSaves().empty());
  testing::internal::CaptureStderr();
  store.ReportSave(L"ShortMsg", false);
  testing::internal::GetCapturedStderr();
  // Reset has dropped the listener along with the list, so this new failure reaches stderr but not
  // the vector, which keeps its three entries.
  EXPECT_EQ(told.size(), 3u);
}

// Here the section writes without trouble and the failure comes only at the last step, so the mark
// may be cleared only after the rename has succeeded.
TEST_F(DataStoreTest, FailedRenameFailsTheSave) {
  FakeSection fake;
  fake.text = L"new";
  DataStore store;
  // A folder with something in it where the file should go: the rename over it fails.
  Write(DataDir() / "NotesU.DAT" / "keep", "kept");
  store.RegisterSection(L"Notes", 210, fake.Callback(), true);
  store.MarkModified(L"Notes");
  EXPECT_FALSE(store.Save(L"Notes"));
  EXPECT_TRUE(store.IsModified(L"Notes"));
  EXPECT_EQ(ReadFileBytes(DataDir() / "NotesU.DAT" / "keep"), "kept");
  EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});
}

// The load goes by the exact file name and never looks at the half-written neighbour. This is the
// point of writing under another name first: a crash can leave an extra file, but not a short one
// under the real name.
TEST_F(DataStoreTest, CrashBetweenWriteAndRenameLoadsTheLastGoodFile) {
  // What a crash leaves: the good file, and a half-written temporary file beside it.
  Write(DataDir() / "NotesU.DAT", Utf8(L"last good"));
  Write(DataDir() / "NotesU.DAT.4242-7.saving", "half wri");
  FakeSection fake;
  DataStore store;
  store.RegisterSection(L"Notes", 210, fake.Callback(), true);
  EXPECT_TRUE(store.Load(L"Notes"));
  EXPECT_EQ(fake.text, L"last good");

  // The next save starts over under a name of its own and leaves no temporary file; what the crash
  // left is the start's to remove (once it knows no save of another run is writing it).
  fake.text = L"next";
  store.MarkModified(L"Notes");
  // The leftover carries another process id and number, so the new temporary name does not collide
  // with it and the check below finds exactly that one file.
  EXPECT_TRUE(store.Save(L"Notes"));
  EXPECT_EQ(ReadFileBytes(DataDir() / "NotesU.DAT"), "next");
  EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{"NotesU.DAT.4242-7.saving"});
}

TEST_F(DataStoreTest, SaveAllEmitsSavingAllFirstAndSavesEveryModifiedSection) {
  std::vector<std::string> order;
  FakeSection a, b, c;
  DataStore store;
  a.text = L"a";
  b.text = L"b";
  c.text = L"c";
  // Wraps a fake so that the order of saves across sections can be seen, which the separate logs
  // of the fakes cannot show. Both the fake and the list are captured by reference; the name is
  // copied.
  auto logged = [&](FakeSection& fake, const char* name) {
    return [&fake, &order, name](DataStoreRequest& request) {
      if (request.operation == OpSave) order.push_back(name);
      return fake.Handle(request);
    };
  };
  store.RegisterSection(L"A", 210, logged(a, "A"), true);
  store.RegisterSection(L"B", 210, logged(b, "B"), true);
  store.RegisterSection(L"C", 210, logged(c, "C"), true);
  // SavingAll is emitted even when nothing is marked. It comes before any section is written, so a
  // listener can still mark data that then goes out in the same pass.
  store.SavingAll.connect([&] { order.push_back("SavingAll"); });
  int appSaved = 0;
  store.AppSaved.connect([&] { ++appSaved; });

  EXPECT_TRUE(store.SaveAllModified()) << "nothing modified";
  EXPECT_EQ(order, std::vector<std::string>{"SavingAll"});

  order.clear();
  // Marked as C then A but saved as A then C, so the order of marking has no influence on the
  // order of writing.
  store.MarkModified(L"C");
  store.MarkModified(L"A");
  EXPECT_TRUE(store.SaveAllModified());
  EXPECT_EQ(order, (std::vector<std::string>{"SavingAll", "A", "C"}));
  EXPECT_EQ(ReadFileBytes(DataDir() / "AU.DAT"), "a");
  EXPECT_FALSE(ExistsAt(DataDir() / "BU.DAT"));

  // A listener that fails does not keep the sections from being written.
  store.SavingAll.connect([] { throw std::runtime_error("listener failed"); });
  b.text = L"bb";
  store.MarkModified(L"B");
  // The listener's exception makes the result false, yet B is written. One failing listener must
  // not cost the user the data of the sections.
  EXPECT_FALSE(store.SaveAllModified());
  EXPECT_EQ(ReadFileBytes(DataDir() / "BU.DAT"), "bb");
  EXPECT_EQ(appSaved, 0) << "the application emits AppSaved, never the store";
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(DataStoreTest, LoadedAndModifiedSets) {
  FakeSection fake;
  bool dropFails = true;
  DataStore store;
  store.RegisterSection(L"Notes", 210, fake.Callback(), true);

  // A missing file gives false, but the section becomes loaded all the same. IsLoaded therefore
  // means that loading was tried, not that the section holds data.
  EXPECT_FALSE(store.Load(L"Notes")) << "no file yet";
  EXPECT_TRUE(store.IsLoaded(L"Notes")) << "a failed load still counts as loaded";
  EXPECT_EQ(fake.Count(OpLoad, 210), 1);

  // Written only after the failed load, so the text can arrive in the section by nothing but a
  // later load.
  Write(DataDir() / "NotesU.DAT", "from file");
  EXPECT_TRUE(store.Unload(L"Notes"));
  EXPECT_FALSE(store.IsLoaded(L"Notes"));
  store.MarkLoaded(L"Notes");
  EXPECT_TRUE(store.IsLoaded(L"Notes"));
  EXPECT_EQ(fake.Count(OpLoad), 1) << "MarkLoaded loads nothing";

  fake.text = L"in memory";
  // Drops and then loads each loaded section, so "in memory" is replaced by the file's text. The
  // two drops counted below are this one and the Unload above.
  EXPECT_TRUE(store.ReloadAll());
  EXPECT_EQ(fake.text, L"from file");
  EXPECT_EQ(fake.Count(OpDrop), 2);

  // A section that cannot drop its data stays loaded.
  store.RegisterSection(L"Sticky", 210, [&](DataStoreRequest& request) {
    // Refuses the drop while dropFails is set and passes everything else to the shared fake.
    return request.operation == OpDrop ? !dropFails : fake.Handle(request);
  }, true);
  store.MarkLoaded(L"Sticky");
  // One refusal makes the result false but does not stop the round: Notes is unloaded, while
  // Sticky remains marked because it still holds its data.
  EXPECT_FALSE(store.UnloadAll());
  EXPECT_TRUE(store.IsLoaded(L"Sticky"));
  EXPECT_FALSE(store.IsLoaded(L"Notes"));
  dropFails = false;
  EXPECT_TRUE(store.UnloadAll());
  EXPECT_FALSE(store.IsLoaded(L"Sticky"));
}

// A section that appends on load would hold everything twice after a second load. The store
// therefore asks for a drop first whenever the section already counts as loaded.
TEST_F(DataStoreTest, ALoadOfALoadedSectionDropsWhatItHeldFirst) {
  // A section that adds what it reads to what it holds, as the call log and the recordings do.
  std::vector<std::string> held;
  bool dropRefused = false;
  int drops = 0;
  DataStore store;
  Write(DataDir() / "NotesU.DAT", "a");
  store.RegisterSection(
      L"Notes", 210,
      [&](DataStoreRequest& request) {
        if (request.operation == OpLoad) {
          // Adds to the list instead of replacing it, so a missing drop shows as two entries.
          held.push_back(ReadFileBytes(request.path.Native()));
          return true;
        }
        if (request.operation != OpDrop) return false;
        ++drops;
        if (dropRefused) return false;
        held.clear();
        return true;
      },
      true);

  EXPECT_TRUE(store.Load(L"Notes"));
  EXPECT_EQ(drops, 0) << "nothing held yet";
  // A migration loads and marks the section; the accessor's load comes after it.
  EXPECT_TRUE(store.Load(L"Notes"));
  // Without the drop the list would be "a", "a".
  EXPECT_EQ(held, std::vector<std::string>{"a"});
  EXPECT_EQ(drops, 1);

  // A section that cannot drop what it holds is not read onto it.
  dropRefused = true;
  // The load is given up before the file is read. The old data and the loaded mark stay, which is
  // better than data mixed from two reads.
  EXPECT_FALSE(store.Load(L"Notes"));
  EXPECT_EQ(held, std::vector<std::string>{"a"});
  EXPECT_TRUE(store.IsLoaded(L"Notes"));
  dropRefused = false;
}

// A damaged file is still the best record of what was there. Its bytes are put aside at the moment
// a save would replace it, not at load, so a file that is never rewritten is not copied
// needlessly.
TEST_F(DataStoreTest, AFileThatLoadedDamagedKeepsItsOriginalBeforeItIsFirstReplaced) {
  FakeSection fake;
  bool damaged = true;
  const fs::path file = DataDir() / "NotesU.DAT";
  DataStore store;
  Write(file, "cut sho");
  Write(DataDir() / "NotesU.DAT.damaged", "an earlier copy");
  store.RegisterSection(
      L"Notes", 210,
      [&](DataStoreRequest& request) {
        const bool result = fake.Handle(request);
        // Set after the fake has read the file: the load succeeds and is flagged as damaged at the
        // same time. The result says that data came in, the flag says that some of it may be lost.
        if (request.operation == OpLoad) request.damaged = damaged;
        return result;
      },
      true);
  EXPECT_TRUE(store.Load(L"Notes"));
  EXPECT_TRUE(store.IsModified(L"Notes")) << "written whole at the next save";
  // Taking the notices also removes them, so the later check for an empty list sees only what was
  // reported after this point.
  const auto notices = platform::paths::TakeDamagedFileNotices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].file, file);
  EXPECT_EQ(notices[0].copy, DataDir() / "NotesU.DAT.damaged.1") << "numbered: an earlier copy is there";
  // The name of the copy is fixed and reported at load, before the copy exists. The next
  // replacement has to use this same name, or the notice would lead the user to nothing.
  EXPECT_FALSE(ExistsAt(notices[0].copy)) << "kept when the file is first replaced";

  fake.text = L"what could be read";
  ASSERT_TRUE(store.Save(L"Notes"));
  EXPECT_EQ(ReadFileBytes(DataDir() / "NotesU.DAT.damaged.1"), "cut sho");
  EXPECT_EQ(ReadFileBytes(DataDir() / "NotesU.DAT.damaged"), "an earlier copy");
  EXPECT_EQ(ReadFileBytes(file), "what could be read");

  // Once: the file written since is whole, and a reload that reads it whole reports nothing.
  store.MarkModified(L"Notes");
  // The damage record was used up by the first save, so a second one makes no further copy.
  ASSERT_TRUE(store.Save(L"Notes"));
  EXPECT_FALSE(ExistsAt(DataDir() / "NotesU.DAT.damaged.2"));
  damaged = false;
  // The section is still loaded, so this load drops it first. With no damage flagged, it ends
  // unmodified and leaves no notice.
  EXPECT_TRUE(store.Load(L"Notes"));
  EXPECT_TRUE(platform::paths::TakeDamagedFileNotices().empty());
  EXPECT_FALSE(store.IsModified(L"Notes"));
}

// A section registered with the largest file it writes is told that bound when it reads, and no
// save puts a larger file in place: it fails as on a full disk (the old file stays, the data stays
// modified, and why is said), so that whatever the section wrote it reads again.
TEST_F(DataStoreTest, ASectionNeverWritesAFileLargerThanItReads) {
  // The bound is the last argument of RegisterSection and works in both directions: it is handed
  // to the section when reading and enforced by the store when writing.
  FakeSection fake;
  std::optional<uint64_t> told;
  DataStore store;
  const fs::path file = DataDir() / "NotesU.DAT";
  Write(file, "old");
  store.RegisterSection(
      L"Notes", 210,
      [&](DataStoreRequest& request) {
        // Read from the request itself, to show that the section learns the bound without having
        // to keep its own copy of the number.
        if (request.operation == OpLoad) told = request.maxBytes;
        return fake.Handle(request);
      },
      true, 16);
  EXPECT_TRUE(store.Load(L"Notes"));
  EXPECT_EQ(told, 16u);

  // 17 ASCII letters make 17 bytes in UTF-8, one over the bound of 16.
  fake.text = L"seventeen bytes!!";
  store.MarkModified(L"Notes");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(store.Save(L"Notes"));
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("Notes would be larger than the 16 bytes it can be read back at"), std::string::npos) << said;
  EXPECT_EQ(ReadFileBytes(file), "old");
  EXPECT_TRUE(store.IsModified(L"Notes"));
  EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});

  fake.text = L"sixteen bytes!!!";
  // Exactly 16 bytes pass, so the bound is inclusive. The mark is still there from the refused
  // save, and no second MarkModified is needed.
  EXPECT_TRUE(store.Save(L"Notes"));
  EXPECT_EQ(ReadFileBytes(file), "sixteen bytes!!!");
}

// Marking an unknown name must not create an entry for it. Otherwise SaveAllModified would later
// find a modified section with no callback and no version to save it by.
TEST_F(DataStoreTest, NamesNeverRegisteredTouchNothing) {
  FakeSection fake;
  DataStore store;
  store.RegisterSection(L"Notes", 210, fake.Callback(), true);
  store.MarkModified(L"Other");
  store.MarkLoaded(L"Other");
  EXPECT_FALSE(store.IsModified(L"Other"));
  EXPECT_FALSE(store.IsLoaded(L"Other"));
  EXPECT_FALSE(store.Load(L"Other"));
  EXPECT_FALSE(store.Unload(L"Other"));
  EXPECT_FALSE(store.Save(L"Other"));
  // True because there is nothing to save; a name that was never registered does not count as a
  // failure.
  EXPECT_TRUE(store.SaveAllModified());
  EXPECT_TRUE(fs::is_empty(DataDir()));
  EXPECT_EQ(fake.Count(OpLoad) + fake.Count(OpSave) + fake.Count(OpDrop), 0);
}

// The first registration stays with its callback, version and flags. The file is therefore the
// version 210 name with the first text, and the second callback is not asked anything, not even
// for a base name.
TEST_F(DataStoreTest, SecondRegistrationKeepsTheFirst) {
  FakeSection first, second;
  first.text = L"first";
  second.text = L"second";
  DataStore store;
  store.RegisterSection(L"Notes", 210, first.Callback(), true);
  store.RegisterSection(L"Notes", 150, second.Callback(), false);
  store.MarkModified(L"Notes");
  EXPECT_TRUE(store.Save(L"Notes"));
  EXPECT_EQ(ReadFileBytes(DataDir() / "NotesU.DAT"), "first");
  EXPECT_TRUE(second.calls.empty());
}

// Saving is the program's end sequence's work: at the end of the process what a section's callback
// uses may be gone, so the store's destruction calls no section and writes nothing.
TEST_F(DataStoreTest, DestructionWritesNothingAndCallsNoSection) {
  FakeSection fake;
  fake.text = L"not written at exit";
  {
    DataStore store;
    store.RegisterSection(L"Notes", 210, fake.Callback(), true);
    store.MarkLoaded(L"Notes");
    store.MarkModified(L"Notes");
    // Registering already asked for base names. The log is emptied so that a call found after the
    // block can come only from the destructor.
    fake.calls.clear();
  }
  EXPECT_FALSE(fs::exists(DataDir() / "NotesU.DAT"));
  EXPECT_TRUE(fake.calls.empty());
}

// ---------------------------------------------------------------------------------------------
// Migration

// The sections of the program with the older base names they answer.
FakeSection SettingsLike() {
  FakeSection fake;
  // Versions 100 and 150 were kept under PhoneParam; from 200 on, the section's own name is used.
  fake.olderBase = {{100, L"PhoneParam"}, {150, L"PhoneParam"}};
  // Without 201, the file that 200 and 201 share is refused at the first try and accepted at the
  // second, which the migration has to cope with.
  fake.handled = {100, 150, 200, 210};  // not 201
  return fake;
}
// Changed its name after version 100 and knows nothing past 150, so its current file is one in the
// ANSI code page.
FakeSection CallRegisterLike() {
  FakeSection fake;
  fake.olderBase = {{100, L"PhoneRec"}};
  fake.handled = {100, 150};
  return fake;
}
// The name changed inside both pairs: 200 and 210 are AutoDialTask, 201 and 211 BatchDialTask.
// Versions that otherwise share one file therefore have separate ones here.
FakeSection BatchDialLike() {
  FakeSection fake;
  fake.olderBase = {{200, L"AutoDialTask"}, {210, L"AutoDialTask"}};
  fake.handled = {200, 201, 210, 211};
  return fake;
}

// Older versions are tried from the newest down. The first one that can be read is saved in the
// current format, and then the older files go. Each case names the files it starts with, the bytes
// expected at the end and the version the data must have been read as.
TEST_F(DataStoreTest, MigratesFromEachOlderPolicy) {
  struct Case {
    const char* section;
    int32_t version;
    // A function rather than a ready fake, since each case needs one with an empty log and no
    // text.
    FakeSection (*make)();
    std::vector<std::string> fixtures;
    fs::path current;      // relative to the data folder
    std::string expected;  // bytes of the current file
    int32_t readVersion;   // the version the old file was read as
  };
  // A fixture's text ends in the version it was written as, so the expected bytes show which file
  // won. The target of version 150 is compared as GBK, those of 210 and 211 as UTF-8, which proves
  // that the text was converted and not merely copied.
  const Case cases[] = {
      {"CallRegister", 150, CallRegisterLike, {"app/PhoneRec/PhoneRec.DAT"}, "CallRegister-v150.dat",
       Gbk(L"通话记录 100"), 100},
      {"Settings", 210, SettingsLike, {"app/PhoneParam/PhoneParam.DAT"}, "SettingsU.DAT", Utf8(L"设置 100"), 100},
      {"Settings", 210, SettingsLike, {"data/PhoneParam-v150.dat"}, "SettingsU.DAT", Utf8(L"设置 150"), 150},
      // Refused as 201, read as 200: the file of that version is converted, not left behind.
      {"Settings", 210, SettingsLike, {"data/Settings.DAT"}, "SettingsU.DAT", Utf8(L"设置 200"), 200},
      {"BatchDialTask", 211, BatchDialLike, {"data/AutoDialTask.DAT"}, "BatchDialTaskU.DAT",
       Utf8(L"批量拨号 200"), 200},
      {"BatchDialTask", 211, BatchDialLike, {"data/BatchDialTask.DAT"}, "BatchDialTaskU.DAT",
       Utf8(L"批量拨号 201"), 201},
      {"BatchDialTask", 211, BatchDialLike, {"data/AutoDialTaskU.DAT"}, "BatchDialTaskU.DAT",
       Utf8(L"批量拨号 210"), 210},
      // Several older files: the newest is read, the others are deleted unread.
      {"Settings", 210, SettingsLike, {"data/Settings.DAT", "data/PhoneParam-v150.dat", "app/PhoneParam/PhoneParam.DAT"},
       "SettingsU.DAT", Utf8(L"设置 200"), 200},
      {"BatchDialTask", 211, BatchDialLike, {"data/AutoDialTask.DAT", "data/AutoDialTaskU.DAT"}, "BatchDialTaskU.DAT",
       Utf8(L"批量拨号 210"), 210},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + " from " + c.fixtures.front());
    // Both folders are cleared, since a file left by the case before would count as one more older
    // version.
    fs::remove_all(DataDir());
    fs::remove_all(AppDir());
    fs::create_directories(AppDir());
    for (const std::string& fixture : c.fixtures) Place(fixture);
    const std::wstring name = cp::ToWide(c.section, cp::kUtf8);

    FakeSection fake = c.make();
    DataStore store;
    store.RegisterSection(name, c.version, fake.Callback(), true);  // the first registration migrates

    EXPECT_EQ(ReadFileBytes(DataDir() / c.current), c.expected);
    EXPECT_TRUE(store.IsLoaded(name));
    // The migration has already saved what it read, so nothing is left for the next save-all to
    // write.
    EXPECT_FALSE(store.IsModified(name));
    for (const std::string& fixture : c.fixtures) {
      const fs::path old = (fixture.rfind("app/", 0) == 0 ? AppDir() : DataDir()) / fixture.substr(fixture.find('/') + 1);
      EXPECT_FALSE(ExistsAt(old)) << fixture << " is deleted";
      if (fixture.rfind("app/", 0) == 0) {
        EXPECT_FALSE(ExistsAt(old.parent_path())) << "its emptied folder goes too";
      }
    }
    // Read once as the version it was written in; nothing older is read at all.
    EXPECT_EQ(fake.Count(OpLoad, c.readVersion), 1);
    // A file older than the winner is deleted without being opened. Versions newer than the winner
    // may appear in the log, as 201 does for Settings before the read as 200.
    for (const auto& call : fake.calls)
      EXPECT_FALSE(call.operation == OpLoad && call.version < c.readVersion) << "read as " << call.version;
    EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});
  }
}

// After a migration the older file would normally be gone, and with it whatever the section could
// not read. When the load flags damage, the original bytes are kept under the ".damaged" name
// before the file is removed.
TEST_F(DataStoreTest, AMigrationKeepsTheOriginalOfAnOlderFileThatReadDamaged) {
  Place("data/Settings.DAT");
  const std::string original = ReadFileBytes(DataDir() / "Settings.DAT");
  FakeSection fake = SettingsLike();
  DataStore store;
  store.RegisterSection(
      L"Settings", 210,
      [&](DataStoreRequest& request) {
        const bool result = fake.Handle(request);
        // Only the read of the older file is flagged, so the copy must take the older file's name
        // and not that of the new one.
        if (request.operation == OpLoad && request.version == 200) request.damaged = true;
        return result;
      },
      false);
  EXPECT_EQ(ReadFileBytes(DataDir() / "SettingsU.DAT"), Utf8(L"设置 200"));
  EXPECT_FALSE(ExistsAt(DataDir() / "Settings.DAT"));
  EXPECT_EQ(ReadFileBytes(DataDir() / "Settings.DAT.damaged"), original);
}

// A second read would replace what the section holds in memory, possibly with changes not yet
// saved. The migration therefore only clears the older files of a section that is already loaded.
TEST_F(DataStoreTest, AMigrationReadsNothingAgainOfASectionLoadedFromItsCurrentFile) {
  Write(DataDir() / "SettingsU.DAT", Utf8(L"current"));
  FakeSection fake = SettingsLike();
  DataStore store;
  store.RegisterSection(L"Settings", 210, fake.Callback(), false);  // nothing older to migrate yet
  EXPECT_TRUE(store.Load(L"Settings"));
  // An older file that an earlier start could not remove.
  Place("app/PhoneParam/PhoneParam.DAT");
  // Registration ran the migration once already, before the older file was placed. This call is
  // the one that finds it.
  store.MigrateOldFiles();
  EXPECT_EQ(fake.Count(OpLoad), 1) << "loaded once";
  EXPECT_EQ(fake.Count(OpSave), 0);
  EXPECT_EQ(fake.text, L"current");
  EXPECT_FALSE(ExistsAt(AppDir() / "PhoneParam" / "PhoneParam.DAT")) << "deleted unread";
}

// When both files exist, the current one is loaded and written again before the older one is
// deleted. The new write proves that the data can be saved at all before anything is removed.
TEST_F(DataStoreTest, CurrentFileWinsAndOlderOneIsDeletedUnread) {
  Write(DataDir() / "SettingsU.DAT", Utf8(L"current"));
  Place("data/Settings.DAT");
  FakeSection fake = SettingsLike();
  DataStore store;
  store.RegisterSection(L"Settings", 210, fake.Callback(), false);
  EXPECT_EQ(fake.text, L"current");
  EXPECT_EQ(ReadFileBytes(DataDir() / "SettingsU.DAT"), "current") << "saved again";
  EXPECT_EQ(fake.Count(OpSave, 210), 1);
  EXPECT_FALSE(ExistsAt(DataDir() / "Settings.DAT"));
  EXPECT_EQ(fake.Count(OpLoad, 200) + fake.Count(OpLoad, 201), 0) << "the older file is not read";
}

TEST_F(DataStoreTest, MigrationThatCannotReadOrSaveLeavesTheOldFile) {
  {
    SCOPED_TRACE("unreadable");
    Place("data/PhoneParam-v150.dat");
    FakeSection fake = SettingsLike();
    // Refuses version 150, the only older file there is. With nothing read, nothing is saved and
    // the section does not count as loaded.
    fake.handled = {210};
    DataStore store;
    store.RegisterSection(L"Settings", 210, fake.Callback(), false);
    EXPECT_TRUE(ExistsAt(DataDir() / "PhoneParam-v150.dat"));
    EXPECT_FALSE(ExistsAt(DataDir() / "SettingsU.DAT"));
    EXPECT_FALSE(store.IsLoaded(L"Settings"));
  }
  {
    SCOPED_TRACE("unsaveable");
    Place("app/PhoneParam/PhoneParam.DAT");
    FakeSection fake = SettingsLike();
    // The stream gives out after two bytes, so the conversion reads well but cannot be saved. The
    // version 150 file from the block above is still in place and is newer than the one placed
    // here, which is why its text is the one read.
    fake.failAfter = 2;
    DataStore store;
    store.RegisterSection(L"Settings", 210, fake.Callback(), false);
    EXPECT_EQ(fake.text, L"设置 150") << "the newest older file was read";
    EXPECT_TRUE(ExistsAt(DataDir() / "PhoneParam-v150.dat"));
    EXPECT_TRUE(ExistsAt(AppDir() / "PhoneParam" / "PhoneParam.DAT"));
    EXPECT_FALSE(ExistsAt(DataDir() / "SettingsU.DAT"));
    EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});
  }
}

// A write that lost data without noticing (a full disk under a stream nobody checks): the older
// file stays, and the new file goes so that it cannot win over it at the next start.
TEST_F(DataStoreTest, MigrationKeepsTheOldFileUntilTheNewOneReadsBackEqual) {
  {
    SCOPED_TRACE("cut short");
    Place("data/PhoneParam-v150.dat");
    FakeSection fake = SettingsLike();
    // The text takes 10 bytes in UTF-8, three for each of the two characters and four for " 150".
    // Cut at 4, the file ends inside the second character, although stream and section both report
    // success.
    fake.cutAt = 4;
    DataStore store;
    store.RegisterSection(L"Settings", 210, fake.Callback(), false);
    // The read-back is asked for once, with the current version. Its failure decides which of the
    // two files is removed.
    EXPECT_EQ(fake.Count(OpVerify, 210), 1);
    EXPECT_TRUE(ExistsAt(DataDir() / "PhoneParam-v150.dat"));
    EXPECT_FALSE(ExistsAt(DataDir() / "SettingsU.DAT"));
    EXPECT_EQ(fake.text, L"设置 150") << "the converted data is still held";

    // The next start converts again, and this time the write holds.
    FakeSection again = SettingsLike();
    // A fresh store and a fresh fake stand for the next start. Had the short file stayed, it would
    // have won as the current file and the older one would have been deleted unread.
    DataStore next;
    next.RegisterSection(L"Settings", 210, again.Callback(), false);
    EXPECT_FALSE(ExistsAt(DataDir() / "PhoneParam-v150.dat"));
    EXPECT_EQ(ReadFileBytes(DataDir() / "SettingsU.DAT"), Utf8(L"设置 150"));
  }
  {
    SCOPED_TRACE("a section that cannot verify");
    fs::remove_all(DataDir());
    Place("data/PhoneParam-v150.dat");
    FakeSection fake = SettingsLike();
    DataStore store;
    store.RegisterSection(L"Settings", 210, [&](DataStoreRequest& request) {
      // Answers false to OpVerify without asking the fake. Not being able to verify is treated
      // like a mismatch, so a section has to support the operation before its older files are ever
      // removed.
      return request.operation != OpVerify && fake.Handle(request);
    }, false);
    EXPECT_TRUE(ExistsAt(DataDir() / "PhoneParam-v150.dat"));
  }
  {
    SCOPED_TRACE("the current file won");
    fs::remove_all(DataDir());
    Write(DataDir() / "SettingsU.DAT", Utf8(L"current"));
    Place("data/Settings.DAT");
    FakeSection fake = SettingsLike();
    // The rewritten "current" is cut to "cur" and fails the read-back. The older file stays as
    // before, but here the current file existed before the migration and is not removed, unlike
    // one that the conversion itself made.
    fake.cutAt = 3;
    DataStore store;
    store.RegisterSection(L"Settings", 210, fake.Callback(), false);
    EXPECT_TRUE(ExistsAt(DataDir() / "Settings.DAT"));
    EXPECT_TRUE(ExistsAt(DataDir() / "SettingsU.DAT")) << "it holds the user's data of now";
  }
}

// With an unchanged base name, the file of version 210 is the file of 211. Older paths have to be
// compared with the current one before deletion, or the migration would delete what it had just
// kept.
TEST_F(DataStoreTest, OlderVersionNamingTheCurrentFileIsNotDeleted) {
  // Versions 210 and 211 (and 200 and 201) name the same file when the base name stays.
  Write(DataDir() / "TasksU.DAT", "tasks");
  Write(DataDir() / "Plain.DAT", "plain");
  FakeSection tasks, plain;
  DataStore store;
  store.RegisterSection(L"Tasks", 211, tasks.Callback(), true);
  store.RegisterSection(L"Plain", 201, plain.Callback(), true);
  store.MigrateOldFiles();
  EXPECT_EQ(ReadFileBytes(DataDir() / "TasksU.DAT"), "tasks");
  EXPECT_EQ(ReadFileBytes(DataDir() / "Plain.DAT"), "plain");
}

// Settings is converted inside its RegisterSection. The older CallRegister file waits, since its
// section is registered second, until MigrateOldFiles goes over all the sections.
TEST_F(DataStoreTest, OnlyTheFirstRegistrationMigratesAtOnce) {
  Place("data/PhoneParam-v150.dat");
  Place("app/PhoneRec/PhoneRec.DAT");
  FakeSection settings = SettingsLike(), calls = CallRegisterLike();
  DataStore store;
  store.RegisterSection(L"Settings", 210, settings.Callback(), false);
  store.RegisterSection(L"CallRegister", 150, calls.Callback(), true);
  EXPECT_TRUE(ExistsAt(DataDir() / "SettingsU.DAT"));
  EXPECT_FALSE(ExistsAt(DataDir() / "CallRegister-v150.dat"));
  // The start-up configuration step runs it again for everything registered.
  store.MigrateOldFiles();
  EXPECT_TRUE(ExistsAt(DataDir() / "CallRegister-v150.dat"));
  EXPECT_FALSE(ExistsAt(AppDir() / "PhoneRec"));
}

// ---------------------------------------------------------------------------------------------
// Carried items

TEST_F(DataStoreTest, CarriedItemBuiltWithOrWithoutOlderName) {
  // The one-argument form takes part in backups, the form with an older name does not. A caller
  // who wants something else has to set includeInBackup itself.
  const CarriedItem plain(L"ImportedMusic");
  EXPECT_TRUE(plain.olderNames.empty());
  EXPECT_TRUE(plain.includeInBackup);
  const CarriedItem moved(L"Recording", L"VoiceRec");
  EXPECT_EQ(moved.olderNames, std::set<std::wstring>{L"VoiceRec"});
  EXPECT_FALSE(moved.includeInBackup);
}

// Nothing exists at the target yet, so the whole tree arrives with its subfolders and the source
// folder disappears.
TEST_F(DataStoreTest, CarriedFolderMovesFromTheProgramFolder) {
  Write(AppDir() / "VoiceRec" / "a.mp3", "aaa");
  Write(AppDir() / "VoiceRec" / "2024" / "b.mp3", "bbb");
  DataStore store;
  store.RegisterCarriedItem(CarriedItem(L"Recording", L"VoiceRec"));
  store.RegisterCarriedItem(CarriedItem(L"ImportedMusic"));  // no older name: nothing to do
  store.MigrateOldFiles();
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "a.mp3"), "aaa");
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "2024" / "b.mp3"), "bbb");
  EXPECT_FALSE(ExistsAt(AppDir() / "VoiceRec"));
  EXPECT_FALSE(ExistsAt(DataDir() / "ImportedMusic"));
}

// A merge may remove a source file only when its bytes are at the target too, either just moved or
// found equal there. The two parts use separate stores, as two starts of the program would.
TEST_F(DataStoreTest, CarriedFolderIntoExistingTargetLosesNothing) {
  // The target already holds the same recording: the older folder goes without copying.
  Write(AppDir() / "VoiceRec" / "same.mp3", "same");
  Write(DataDir() / "Recording" / "same.mp3", "same");
  {
    DataStore store;
    store.RegisterCarriedItem(CarriedItem(L"Recording", L"VoiceRec"));
    store.MigrateOldFiles();
  }
  EXPECT_FALSE(ExistsAt(AppDir() / "VoiceRec"));
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "same.mp3"), "same");

  // Recordings missing at the target are moved in; one that differs under the same name stays
  // where it was, and so does its folder.
  Write(AppDir() / "VoiceRec" / "only-old.mp3", "old");
  Write(AppDir() / "VoiceRec" / "same.mp3", "same");
  Write(AppDir() / "VoiceRec" / "clash.mp3", "old clash");
  Write(DataDir() / "Recording" / "clash.mp3", "new clash");
  {
    DataStore store;
    store.RegisterCarriedItem(CarriedItem(L"Recording", L"VoiceRec"));
    store.MigrateOldFiles();
  }
  // Of the three files, only-old.mp3 is moved. clash.mp3 differs, so both versions survive, each
  // in its own folder, and the new one is not touched.
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "only-old.mp3"), "old");
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "clash.mp3"), "new clash");
  EXPECT_EQ(ReadFileBytes(AppDir() / "VoiceRec" / "clash.mp3"), "old clash");
}

// A rename cannot cross file systems, so the move has to copy, put the copy in place and only then
// delete the source. This needs two real file systems, hence the tmpfs and the two ways to skip.
TEST_F(DataStoreTest, CarriedFolderMovesAcrossFileSystems) {
  std::error_code ec;
  if (!fs::is_directory("/dev/shm", ec) || ::access("/dev/shm", W_OK) != 0)
    GTEST_SKIP() << "no writable tmpfs at /dev/shm to put the program folder on another file system";
  // Set before the TempDir below is made, so that this folder is created on the tmpfs.
  ScopedEnv tmp("TMPDIR", "/dev/shm");
  TempDir other;
  struct stat a {}, b {};
  ASSERT_EQ(::stat(other.path().c_str(), &a), 0);
  ASSERT_EQ(::stat(DataDir().parent_path().c_str(), &b), 0);
  // Equal device numbers mean that a plain rename would succeed and the copying path would go
  // untested.
  if (a.st_dev == b.st_dev) GTEST_SKIP() << "/dev/shm and the temporary folder are on one file system";

  // Hides the fixture's program folder for the rest of this test; the previous value returns when
  // the object goes out of scope.
  ScopedEnv appDir("LINDRO_APP_DIR", other.path().string());
  Write(other.path() / "VoiceRec" / "a.mp3", std::string(100000, 'a'));
  Write(other.path() / "VoiceRec" / "sub" / "b.mp3", "bbb");
  Write(other.path() / "VoiceRec" / "empty" / ".keep", "");
  DataStore store;
  store.RegisterCarriedItem(CarriedItem(L"Recording", L"VoiceRec"));
  store.MigrateOldFiles();
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "a.mp3"), std::string(100000, 'a'));
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording" / "sub" / "b.mp3"), "bbb");
  EXPECT_TRUE(ExistsAt(DataDir() / "Recording" / "empty" / ".keep"));
  EXPECT_FALSE(ExistsAt(other.path() / "VoiceRec"));
  // The copies are made under temporary names first, and none of these may remain among the
  // recordings.
  EXPECT_EQ(TemporarySaves(DataDir() / "Recording"), std::vector<std::string>{});

  // A single file across file systems, and one that cannot be put in place stays at its source.
  Write(other.path() / "one.ini", "one");
  EXPECT_TRUE(MoveOrCopyItem(other.path() / "one.ini", DataDir() / "one.ini", ItemTransfer::Move, false));
  EXPECT_EQ(ReadFileBytes(DataDir() / "one.ini"), "one");
  EXPECT_FALSE(ExistsAt(other.path() / "one.ini"));
  Write(other.path() / "two.ini", "two");
  // A folder with something in it cannot be replaced by a file, so the last step of the move
  // fails. The source must still be there, since it is the only copy.
  Write(DataDir() / "two.ini" / "x", "folder in the way");
  EXPECT_FALSE(MoveOrCopyItem(other.path() / "two.ini", DataDir() / "two.ini", ItemTransfer::Move, false));
  EXPECT_EQ(ReadFileBytes(other.path() / "two.ini"), "two");
}

// The last argument allows overwriting. The third chooses between Copy, which leaves the source,
// and Move, which removes it.
TEST_F(DataStoreTest, MoveOrCopyItem) {
  const fs::path src = DataDir() / "src";
  Write(src / "f.txt", "f");
  Write(src / "d" / "g.txt", "g");
  fs::create_directories(src / "empty");
  Write(DataDir() / "dst" / "f.txt", "old f");

  EXPECT_FALSE(MoveOrCopyItem(src / "f.txt", DataDir() / "dst" / "f.txt", ItemTransfer::Copy, false))
      << "no overwrite";
  EXPECT_EQ(ReadFileBytes(DataDir() / "dst" / "f.txt"), "old f");
  // Copying onto an existing folder merges into it: f.txt is overwritten, while the subfolders d
  // and empty are added.
  EXPECT_TRUE(MoveOrCopyItem(src, DataDir() / "dst", ItemTransfer::Copy, true));
  EXPECT_EQ(ReadFileBytes(DataDir() / "dst" / "f.txt"), "f");
  EXPECT_EQ(ReadFileBytes(DataDir() / "dst" / "d" / "g.txt"), "g");
  EXPECT_TRUE(fs::is_directory(DataDir() / "dst" / "empty"));
  // Folders the copy makes are private whatever the umask.
  const mode_t oldMask = ::umask(022);
  EXPECT_TRUE(MoveOrCopyItem(src, DataDir() / "dst2", ItemTransfer::Copy, true));
  ::umask(oldMask);
  // Under the umask of 022 set above, an ordinary mkdir would give 0755. A mode of 0700 shows that
  // it is set explicitly, for subfolders as well as for the top one.
  for (const char* made : {"dst2", "dst2/d", "dst2/empty"})
    EXPECT_EQ(fs::status(DataDir() / made).permissions() & fs::perms::all, fs::perms::owner_all) << made;
  EXPECT_TRUE(ExistsAt(src / "f.txt")) << "copying leaves the source";

  EXPECT_TRUE(MoveOrCopyItem(src, DataDir() / "moved", ItemTransfer::Move, false));
  EXPECT_FALSE(ExistsAt(src));
  EXPECT_EQ(ReadFileBytes(DataDir() / "moved" / "d" / "g.txt"), "g");
  // A missing source is a failure for both kinds of transfer, not an empty success.
  EXPECT_FALSE(MoveOrCopyItem(DataDir() / "missing", DataDir() / "x", ItemTransfer::Move, false));
  EXPECT_FALSE(MoveOrCopyItem(DataDir() / "missing", DataDir() / "x", ItemTransfer::Copy, true));
}

// ---------------------------------------------------------------------------------------------
// Backup and restore

class BackupTest : public DataStoreTest {
 protected:
  // Leaves a saved store behind: CallRegister is flagged for backups both as a section and as a
  // carried folder, Recording as neither. Each test then starts from known bytes on disk and no
  // modified sections.
  void SetUp() override {
    DataStoreTest::SetUp();
    store_.emplace();
    calls_.text = L"calls";
    recordings_.text = L"recordings";
    store_->RegisterSection(L"CallRegister", 150, calls_.Callback(), true);
    store_->RegisterSection(L"Recording", 150, recordings_.Callback(), false);
    store_->RegisterCarriedItem(CarriedItem(L"CallRegister"));
    store_->RegisterCarriedItem(CarriedItem(L"Recording", L"VoiceRec"));
    for (const wchar_t* name : {L"CallRegister", L"Recording"}) store_->MarkModified(name);
    ASSERT_TRUE(store_->SaveAllModified());
    Write(DataDir() / "CallRegister" / "note1.txt", "note");
    Write(DataDir() / "Recording" / "r.mp3", "mp3");
  }
  void TearDown() override {
    // The fakes are declared after the store and so are destroyed before it. Ending the store here
    // keeps its callbacks from outliving the objects they point to.
    store_.reset();
    DataStoreTest::TearDown();
  }
  std::optional<DataStore> store_;
  FakeSection calls_, recordings_, cards_;
};

TEST_F(BackupTest, BackupCopiesFlaggedSectionsAndItems) {
  const fs::path folder = Documents() / "deep" / "new" / "backup";
  calls_.text = L"calls, changed";
  // Left unsaved on purpose: the copy must hold the changed text, so the backup has to save
  // modified sections before it copies.
  store_->MarkModified(L"CallRegister");

  BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kBackup, false);
  // The counts describe the run as a whole, not its files. This run copies a section file and a
  // notes folder and still reports 1.
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.copied, 1);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(ReadFileBytes(folder / "CallRegister-v150.dat"), "calls, changed") << "saved before copying";
  EXPECT_EQ(ReadFileBytes(folder / "CallRegister" / "note1.txt"), "note");
  EXPECT_FALSE(ExistsAt(folder / "Recording-v150.dat")) << "not in backups";
  EXPECT_FALSE(ExistsAt(folder / "Recording"));

  const fs::path sectionsOnly = Documents() / "sections";
  // With the last argument true, carried folders are left out and only the section files are
  // copied.
  result = store_->BackupRestore(sectionsOnly.wstring(), DataStore::kBackup, true);
  EXPECT_EQ(result.copied, 1);
  EXPECT_TRUE(ExistsAt(sectionsOnly / "CallRegister-v150.dat"));
  EXPECT_FALSE(ExistsAt(sectionsOnly / "CallRegister"));
}

TEST_F(BackupTest, RestoreReplacesFilesAsASaveDoesAndReloads) {
  const fs::path folder = Documents() / "backup";
  // Only the call log is in the backup; the recordings list is not restored.
  Write(folder / "CallRegister-v150.dat", "calls from backup");
  // Put into the backup folder on purpose. The section is not flagged for backups, so a restore
  // must pass over its file even when one is there.
  Write(folder / "Recording-v150.dat", "never restored");
  Write(folder / "CallRegister" / "note2.txt", "note 2");
  // Both sections are loaded first, because the reload after a restore goes to the loaded ones.
  store_->Load(L"CallRegister");
  store_->Load(L"Recording");
  // A second name for the old file shows whether it was replaced (new file) or written over.
  ASSERT_EQ(::link((DataDir() / "CallRegister-v150.dat").c_str(), (DataDir() / "old-link").c_str()), 0);

  const size_t dropsBefore = calls_.Count(OpDrop);
  // Files in the backup replace those of the same name, and nothing else is removed. The carried
  // folder is merged too: note2.txt arrives and note1.txt stays.
  BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kRestore, false);
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.copied, 1);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(ReadFileBytes(DataDir() / "CallRegister-v150.dat"), "calls from backup");
  EXPECT_EQ(ReadFileBytes(DataDir() / "old-link"), "calls") << "the old file was replaced, not overwritten";
  EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(DataDir() / "Recording-v150.dat"), "recordings");
  EXPECT_EQ(ReadFileBytes(DataDir() / "CallRegister" / "note1.txt"), "note") << "the others stay";
  EXPECT_EQ(ReadFileBytes(DataDir() / "CallRegister" / "note2.txt"), "note 2");

  // One drop per restore: the old log is let go before the restored one is read. Without it, a
  // section that adds on load would hold both.
  EXPECT_EQ(calls_.Count(OpDrop), static_cast<int>(dropsBefore) + 1);
  EXPECT_EQ(calls_.text, L"calls from backup") << "reloaded";
  EXPECT_EQ(recordings_.text, L"recordings") << "reloaded too, from its own file";
  EXPECT_TRUE(store_->IsLoaded(L"Recording"));
}

// A restore over a data file the user keeps on another disk through a link: the link stays and
// the file it leads to is restored, as a save would have written it.
TEST_F(BackupTest, ARestoreKeepsALinkTheUserMadeAtADataFile) {
  const fs::path folder = Documents() / "backup";
  Write(folder / "CallRegister-v150.dat", "calls from backup");
  const TempDir disk;
  // The file now lives in another folder and its usual name is a link. Renaming a new file over
  // that name would replace the link and leave the real file out of date.
  fs::rename(DataDir() / "CallRegister-v150.dat", disk / "calls.dat");
  fs::create_symlink(disk / "calls.dat", DataDir() / "CallRegister-v150.dat");
  ASSERT_TRUE(store_->Load(L"CallRegister"));
  const BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kRestore, true);
  EXPECT_EQ(result.copied, 1);
  EXPECT_EQ(result.failed, 0);
  EXPECT_TRUE(fs::is_symlink(DataDir() / "CallRegister-v150.dat"));
  EXPECT_EQ(ReadFileBytes(disk / "calls.dat"), "calls from backup");
  // The listing also shows that the temporary file made beside the real one is gone.
  EXPECT_EQ(lindro::test::FolderNames(disk.path()), std::vector<std::string>{"calls.dat"});
  EXPECT_EQ(calls_.text, L"calls from backup") << "reloaded through the link";
}

TEST_F(BackupTest, ARestoreOverAFileThatLoadedDamagedKeepsItsOriginal) {
  const fs::path folder = Documents() / "backup";
  Write(folder / "CallRegister-v150.dat", "calls from backup");
  // Records the damage directly, without a load that flags it. The record belongs to the path, so
  // whichever operation replaces the file next has to keep the original, be it a save or a
  // restore.
  platform::paths::ReportDamagedFile(DataDir() / "CallRegister-v150.dat");
  const BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kRestore, true);
  EXPECT_EQ(result.copied, 1);
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(ReadFileBytes(DataDir() / "CallRegister-v150.dat"), "calls from backup");
  EXPECT_EQ(ReadFileBytes(DataDir() / "CallRegister-v150.dat.damaged"), "calls");
}

// A data file longer than its store reads (so loaded as nothing) does not replace the earlier
// backup of it, and costs the backup no read of it; the rest is backed up as always.
TEST_F(BackupTest, ADataFileLongerThanItsStoreReadsKeepsItsEarlierBackup) {
  // Flagged for backups, with a bound of 64 bytes. A longer file counts as one the section could
  // not have loaded.
  store_->RegisterSection(L"Cards", 150, cards_.Callback(), true, 64);
  cards_.text = L"cards";
  store_->MarkModified(L"Cards");
  ASSERT_TRUE(store_->SaveAllModified());
  const fs::path folder = Documents() / "backup";
  // Two section files are copied here, Cards and CallRegister, and the run still counts as 1.
  ASSERT_EQ(store_->BackupRestore(folder.wstring(), DataStore::kBackup, true).copied, 1);
  const std::string earlier = ReadFileBytes(folder / "Cards-v150.dat");
  ASSERT_FALSE(earlier.empty());

  // 65 bytes, one over the bound. Copying it would put a file that cannot be read over the last
  // good backup.
  Write(DataDir() / "Cards-v150.dat", std::string(65, 'x'));
  calls_.text = L"calls, changed";
  store_->MarkModified(L"CallRegister");
  const BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kBackup, true);
  EXPECT_EQ(result.copied, 1);
  // Leaving the file out is no failure, so the user is not told that the whole backup went wrong.
  EXPECT_EQ(result.failed, 0);
  EXPECT_EQ(ReadFileBytes(folder / "Cards-v150.dat"), earlier);
  EXPECT_EQ(ReadFileBytes(folder / "CallRegister-v150.dat"), "calls, changed");

  // One byte within the bound is backed up.
  Write(DataDir() / "Cards-v150.dat", std::string(64, 'y'));
  ASSERT_EQ(store_->BackupRestore(folder.wstring(), DataStore::kBackup, true).copied, 1);
  EXPECT_EQ(ReadFileBytes(folder / "Cards-v150.dat"), std::string(64, 'y'));
}

// Three outcomes are kept apart: nothing found gives all zeros, a copy that cannot be put in place
// gives found 1 and failed 1, and an unusable folder gives failed 1 with nothing found.
TEST_F(BackupTest, NothingToCopyAndFailures) {
  // Nothing in the backup folder to restore.
  BackupResult result = store_->BackupRestore((Documents() / "empty").wstring(), DataStore::kRestore, false);
  EXPECT_EQ(result.found, 0);
  EXPECT_EQ(result.copied, 0);
  EXPECT_EQ(result.failed, 0);

  // A copy that cannot be put in place fails the whole backup before anything is replaced.
  const fs::path folder = Documents() / "blocked";
  // A folder with something in it stands where the file should go. It must survive, and the notes
  // folder must not arrive without its section file.
  Write(folder / "CallRegister-v150.dat" / "x", "a folder in the way");
  result = store_->BackupRestore(folder.wstring(), DataStore::kBackup, false);
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.copied, 0);
  EXPECT_EQ(result.failed, 1);
  EXPECT_FALSE(ExistsAt(folder / "CallRegister")) << "the notes folder was not put in place either";
  EXPECT_EQ(ReadFileBytes(folder / "CallRegister-v150.dat" / "x"), "a folder in the way");

  // Folder names that cannot be used are refused, not cut or taken relative.
  const std::wstring tooLong = Documents().wstring() + L"/" + std::wstring(300, L'b');
  // Too long, relative and empty names are refused before anything is looked for.
  for (const std::wstring& bad : {tooLong, std::wstring(L"relative/backup"), std::wstring()}) {
    result = store_->BackupRestore(bad, DataStore::kBackup, false);
    EXPECT_EQ(result.found, 0);
    EXPECT_EQ(result.copied, 0);
    EXPECT_EQ(result.failed, 1);
  }
  // This is the path that silent cutting would create: the documents path, a slash and as many
  // letters as bring it to 259 characters. With a documents path of 40 characters that would be
  // 218 letters.
  EXPECT_FALSE(ExistsAt(Documents().wstring() + L"/" + std::wstring(259 - Documents().wstring().size() - 1, L'b')));
}

// Every file under a folder with its bytes, for comparing a folder before and after.
std::map<std::string, std::string> TreeBytes(const fs::path& root) {
  // Keyed by the path relative to the root, so two snapshots compare with a plain equality.
  // Folders are entered as "<dir>", which makes an added or missing empty folder show up as well.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    files[fs::relative(entry.path(), root).string()] = entry.is_regular_file() ? ReadFileBytes(entry.path()) : "<dir>";
  return files;
}

// Everything is copied to one side first and put in place only when all the copies have succeeded.
// A failure at the last item therefore cannot leave new files next to old ones in the backup.
TEST_F(BackupTest, AFailedCopyLeavesTheEarlierBackupWhole) {
  const fs::path folder = Documents() / "backup";
  // Adds a third thing to copy, so that the failure can come after two good copies.
  store_->RegisterCarriedItem(CarriedItem(L"Extra"));
  Write(DataDir() / "Extra" / "x.ini", "x");
  ASSERT_EQ(store_->BackupRestore(folder.wstring(), DataStore::kBackup, false).copied, 1);
  const auto earlier = TreeBytes(folder);
  calls_.text = L"calls, changed";
  store_->MarkModified(L"CallRegister");
  Write(DataDir() / "CallRegister" / "note2.txt", "note 2");
  // The section file and the notes folder copy; the third item's copy fails.
  int copies = 0;
  // The counter rises before the comparison: calls 1 and 2 really copy, call 3 returns false
  // without touching the disk. It is captured by reference and so must outlive the installed
  // copier.
  store_->SetItemCopier([&copies](const fs::path& source, const fs::path& copy) {
    return ++copies < 3 && MoveOrCopyItem(source, copy, ItemTransfer::Copy, true);
  });
  const BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kBackup, false);
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.copied, 0);
  EXPECT_EQ(result.failed, 1);
  EXPECT_EQ(TreeBytes(folder), earlier) << "byte for byte, and no staging folder left";

  // A null copier brings back the store's own way of copying.
  store_->SetItemCopier(nullptr);
  EXPECT_EQ(store_->BackupRestore(folder.wstring(), DataStore::kBackup, false).failed, 0);
  EXPECT_EQ(ReadFileBytes(folder / "CallRegister-v150.dat"), "calls, changed");
  EXPECT_EQ(ReadFileBytes(folder / "CallRegister" / "note2.txt"), "note 2");
  EXPECT_EQ(TreeBytes(folder).size(), earlier.size() + 1) << "note2.txt added, the rest replaced";
}

// The check runs on the file in the backup folder before anything in the data folder is touched or
// any section dropped. A refused file stops the whole restore, including the notes that would have
// been fine on their own.
TEST_F(BackupTest, ARestoreThatFailsItsCheckChangesNothing) {
  const fs::path folder = Documents() / "backup";
  Write(folder / "CallRegister-v150.dat", "not a call log");
  Write(folder / "CallRegister" / "note9.txt", "note 9");
  store_->Load(L"CallRegister");
  const auto before = TreeBytes(DataDir());
  std::vector<std::string> checked;
  // Set again before the section exists: a check is kept by name.
  store_->Reset();
  // Gets the path of the file to restore and answers whether it may replace the current one. This
  // test accepts files that begin with "calls".
  store_->SetSectionFileCheck(L"CallRegister", [&checked](const fs::path& file) {
    checked.push_back(ReadFileBytes(file));
    return ReadFileBytes(file).starts_with("calls");
  });
  store_->RegisterSection(L"CallRegister", 150, calls_.Callback(), true);
  store_->RegisterCarriedItem(CarriedItem(L"CallRegister"));
  store_->Load(L"CallRegister");
  // Counted after the second Load, so that any further drop or load must come from the restore.
  const int dropsBefore = calls_.Count(OpDrop), loadsBefore = calls_.Count(OpLoad);

  BackupResult result = store_->BackupRestore(folder.wstring(), DataStore::kRestore, false);
  EXPECT_EQ(result.found, 1);
  EXPECT_EQ(result.copied, 0);
  EXPECT_EQ(result.failed, 1);
  // A refusal by the check counts as failed and as rejected, so a caller can tell a wrong file
  // from a copy that went wrong.
  EXPECT_EQ(result.rejected, 1);
  EXPECT_EQ(checked, std::vector<std::string>{"not a call log"});
  EXPECT_EQ(TreeBytes(DataDir()), before) << "no data file, note or staging copy changed";
  EXPECT_EQ(calls_.Count(OpDrop), dropsBefore) << "nothing dropped or reloaded";
  EXPECT_EQ(calls_.Count(OpLoad), loadsBefore);
  EXPECT_EQ(calls_.text, L"calls");

  // Begins with "calls", so the check lets it through and the same call now restores both the file
  // and the notes.
  Write(folder / "CallRegister-v150.dat", "calls restored");
  result = store_->BackupRestore(folder.wstring(), DataStore::kRestore, false);
  EXPECT_EQ(result.copied, 1);
  EXPECT_EQ(result.rejected, 0);
  EXPECT_EQ(calls_.text, L"calls restored");
  EXPECT_EQ(ReadFileBytes(DataDir() / "CallRegister" / "note9.txt"), "note 9");
  EXPECT_FALSE(ExistsAt(DataDir() / ".restore-staging"));
}

struct FixedBackupFolder : IBackupFolderSetting {
  // Changed by the test while the store holds a pointer to the object, which shows that the
  // setting is asked at each backup and not just when attached.
  std::wstring folder;
  std::wstring BackupFolder() const override { return folder; }
};

TEST_F(BackupTest, AutoBackupToTheSettingOrTheDefaultFolder) {
  EXPECT_TRUE(store_->AutoBackup()) << "no setting attached: the default folder";
  const fs::path byDefault = Documents() / "Corvel" / "Backup";
  EXPECT_EQ(DefaultBackupFolder().ToWString(), byDefault.wstring());
  EXPECT_TRUE(ExistsAt(byDefault / "CallRegister-v150.dat"));
  EXPECT_FALSE(ExistsAt(byDefault / "CallRegister")) << "sections only";

  FixedBackupFolder setting;
  setting.folder = (Documents() / "chosen").wstring();
  // The store keeps the pointer and does not own the object. It is detached at the end of the test
  // because the local goes away before the store does.
  store_->SetBackupFolderSetting(&setting);
  EXPECT_TRUE(store_->AutoBackup());
  EXPECT_TRUE(ExistsAt(Documents() / "chosen" / "CallRegister-v150.dat"));

  // Must not fall back to the default folder: the user would then believe that the backup is in
  // the place they chose.
  setting.folder = std::wstring(300, L'x');
  EXPECT_FALSE(store_->AutoBackup()) << "a folder that cannot be used is a failed backup";
  store_->SetBackupFolderSetting(nullptr);
}

// ---------------------------------------------------------------------------------------------
// Paths kept with the store

TEST_F(DataStoreTest, FoldersAreCreatedInTheDataFolder) {
  // Only builds the path; the two functions below create their folders as well.
  EXPECT_EQ(fs::path(MakeDataPath(L"ImportedMusic", L".ini").Native()), DataDir() / "ImportedMusic.ini");
  EXPECT_EQ(fs::path(CreateDataSubfolder(L"Recording").Native()), DataDir() / "Recording");
  EXPECT_TRUE(fs::is_directory(DataDir() / "Recording"));
  EXPECT_EQ(fs::path(CreateAppSubfolder(L"Sms").Native()), DataDir() / "Sms");
  EXPECT_TRUE(fs::is_directory(DataDir() / "Sms"));
  EXPECT_FALSE(ExistsAt(AppDir() / "Sms")) << "the program folder is read-only";
  // The empty buffer is how a caller learns that the name does not fit, so it has to be checked
  // before the path is used.
  EXPECT_TRUE(MakeDataPath(std::wstring(300, L'n'), L".ini").IsEmpty()) << "refused, not cut";

  // An older install's file in the program folder is taken over once, then left alone.
  Write(AppDir() / "SerTel" / "SerTel.DAT", "service numbers");
  // Creates the folder in the data folder and copies the older install's file into it when the
  // target has none yet. The second call below finds a file there and leaves the user's changes
  // alone.
  const PathBuffer legacy = MakeLegacyDataFilePath(L"SerTel");
  EXPECT_EQ(fs::path(legacy.Native()), DataDir() / "SerTel" / "SerTel.DAT");
  EXPECT_EQ(ReadFileBytes(DataDir() / "SerTel" / "SerTel.DAT"), "service numbers");
  Write(DataDir() / "SerTel" / "SerTel.DAT", "changed");
  MakeLegacyDataFilePath(L"SerTel");
  EXPECT_EQ(ReadFileBytes(DataDir() / "SerTel" / "SerTel.DAT"), "changed");
  // With no older file to take over, the folder is made but the file is not, so a caller can still
  // see that there is no data.
  EXPECT_EQ(fs::path(MakeLegacyDataFilePath(L"Cals").Native()), DataDir() / "Cals" / "Cals.DAT");
  EXPECT_TRUE(fs::is_directory(DataDir() / "Cals"));
  EXPECT_FALSE(ExistsAt(DataDir() / "Cals" / "Cals.DAT"));
}

// Runs under umask 022, where untouched defaults would give 0755 for folders and 0644 for files.
// Narrower modes on new entries therefore come from the code, and wider ones on existing entries
// from the user.
TEST_F(DataStoreTest, DataFolderAndFilesArePrivateExistingOnesKeepTheirModes) {
  auto modeOf = [](const fs::path& path) {
    struct stat st {};
    // EXPECT is used because ASSERT returns without a value, which a lambda with a result cannot
    // do.
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return static_cast<unsigned>(st.st_mode & 07777);
  };
  auto pathOf = [](const fs::path& path) {
    PathBuffer buffer;
    buffer.AssignString(path.wstring());
    return buffer;
  };
  const mode_t oldMask = ::umask(022);
  FakeSection fake;
  fake.text = L"text";
  {
    DataStore store;
    store.RegisterSection(L"Notes", 210, fake.Callback(), true);
    CreateDataSubfolder(L"CallRegister");
    MakeDirectories(pathOf(DataDir() / "ImportedMusic" / "Pop"));
    MakeDirectories(pathOf(Documents() / "Corvel" / "Backup"));
    store.MarkModified(L"Notes");
    ASSERT_TRUE(store.Save(L"Notes"));
    // Sets 0640 on the file between two saves. The second save makes a new file and renames it
    // over this one, so the mode has to be carried over to the new file for it to last.
    fs::permissions(DataDir() / "NotesU.DAT", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    store.MarkModified(L"Notes");
    ASSERT_TRUE(store.Save(L"Notes"));
  }
  EXPECT_EQ(modeOf(DataDir()), 0700u);
  EXPECT_EQ(modeOf(DataDir() / "CallRegister"), 0700u);
  EXPECT_EQ(modeOf(DataDir() / "ImportedMusic"), 0700u);
  EXPECT_EQ(modeOf(DataDir() / "ImportedMusic" / "Pop"), 0700u);
  EXPECT_EQ(modeOf(DataDir() / "NotesU.DAT"), 0640u) << "the user's mode for an existing file stays";
  // The backups' folder among the documents holds the same data.
  EXPECT_EQ(modeOf(Documents() / "Corvel"), 0700u);
  EXPECT_EQ(modeOf(Documents() / "Corvel" / "Backup"), 0700u);
  // 0777 without the bits of umask 022 is 0755.
  MakeDirectories(pathOf(Documents() / "Elsewhere" / "Sub"));
  EXPECT_EQ(modeOf(Documents() / "Elsewhere" / "Sub"), 0755u) << "outside them the umask decides";

  // A data folder the user made is left as it is; a new data file in it is private.
  fs::remove_all(DataDir());
  fs::create_directories(DataDir());
  // The user's own choice of 0750, which the store must not narrow, while a file newly made inside
  // still gets 0600.
  fs::permissions(DataDir(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  {
    DataStore store;
    store.RegisterSection(L"Notes", 210, fake.Callback(), true);
    store.MarkModified(L"Notes");
    ASSERT_TRUE(store.Save(L"Notes"));
  }
  ::umask(oldMask);
  EXPECT_EQ(modeOf(DataDir()), 0750u);
  EXPECT_EQ(modeOf(DataDir() / "NotesU.DAT"), 0600u);
}

// Setting the mode after writing would leave a moment in which others could open the file. The
// mode is therefore looked at while the save is still going on.
TEST_F(DataStoreTest, TheTemporaryFileIsPrivateFromItsFirstByte) {
  // The section writes through a stream, as the sections do, under a umask that lets others read.
  const mode_t oldMask = ::umask(022);
  FakeSection fake;
  fake.text = L"private";
  std::optional<unsigned> modeWhileWriting;
  DataStore store;
  store.RegisterSection(
      L"Notes", 210,
      [&](DataStoreRequest& request) {
        const bool result = fake.Handle(request);
        struct stat st {};
        // lstat does not follow links, so the mode seen is that of the entry at the temporary name
        // itself.
        if (request.operation == OpSave && ::lstat(request.path.Native().c_str(), &st) == 0)
          modeWhileWriting = st.st_mode & 07777;
        return result;
      },
      true);
  store.MarkModified(L"Notes");
  // The result is kept and checked only after the umask is put back, since a failing ASSERT would
  // leave the test with the changed umask.
  const bool saved = store.Save(L"Notes");
  ::umask(oldMask);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(modeWhileWriting.has_value());
  EXPECT_EQ(*modeWhileWriting, 0600u);
  EXPECT_EQ(ReadFileBytes(DataDir() / "NotesU.DAT"), "private");
}

// Another user who can change the data folder puts a link to a file of the user's (or a file of
// their own) at the temporary file's name while the section writes: the save writes only the file
// it made, neither the user's other file nor the data file changes, and the next save goes through.
TEST_F(DataStoreTest, ASaveWritesOnlyTheFileItMadeWhateverIsPutAtItsName) {
  struct Case {
    const char* name;
    bool link;
  };
  for (const Case c : {Case{"a link to the user's other file", true}, Case{"a file of someone else", false}}) {
    SCOPED_TRACE(c.name);
    // Starts each round without leftovers, since the file put at the temporary name in the first
    // round is meant to stay there.
    fs::remove_all(DataDir());
    const TempDir home;
    const fs::path victim = home / "bashrc";
    Write(victim, "the user's own\n");
    fs::permissions(victim,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const fs::path file = DataDir() / "CallRegister-v150.dat";
    Write(file, "old log");
    Write(home / "planted", "planted");
    FakeSection fake;
    fake.text = L"the call log";
    bool swap = true;
    fs::path planted;
    DataStore store;
    store.RegisterSection(
        L"CallRegister", 150,
        [&](DataStoreRequest& request) {
          if (request.operation == OpSave && swap) {
            // Between the store's making of the file and the section's write.
            const fs::path saving(request.path.Native());
            planted = saving;
            // A rename leaves an open descriptor attached to the same file. Whatever the section
            // writes next goes to "moved away", not to whatever now bears the name.
            fs::rename(saving, home / "moved away");
            if (c.link)
              fs::create_symlink(victim, saving);
            else
              fs::rename(home / "planted", saving);
          }
          return fake.Handle(request);
        },
        true);
    store.MarkModified(L"CallRegister");
    testing::internal::CaptureStderr();
    // The save has to notice that the entry at the temporary name is no longer the file it made.
    // Renaming it into place would turn someone else's file or link into the data file.
    EXPECT_FALSE(store.SaveAllModified());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFileBytes(victim), "the user's own\n");
    EXPECT_EQ(ReadFileBytes(file), "old log");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
    EXPECT_EQ(ReadFileBytes(home / "moved away"), "the call log") << "written through the descriptor it made";
    EXPECT_TRUE(store.IsModified(L"CallRegister"));

    swap = false;
    // The mark was kept, so the section is saved again, under a new temporary name that the
    // leftover does not block.
    EXPECT_TRUE(store.SaveAllModified());
    EXPECT_EQ(ReadFileBytes(file), "the call log");
    EXPECT_EQ(ReadFileBytes(victim), "the user's own\n");
    // What was put at the first save's name is not the store's to remove; the next save took a
    // name of its own.
    EXPECT_EQ(TemporarySaves(DataDir()), std::vector<std::string>{planted.filename().string()});
    EXPECT_EQ(fs::is_symlink(planted), c.link);
  }
}

// A link the user made at a data file (the file kept on another disk) stays a link, and the file it
// leads to is saved, beside which its temporary file is made. A link another user could have made
// is never followed: the save fails and what it leads to stays as it was.
TEST_F(DataStoreTest, ALinkTheUserMadeAtADataFileKeepsLeadingToTheSavedFile) {
  const TempDir disk;
  const fs::path file = DataDir() / "NotesU.DAT";
  FakeSection fake;
  DataStore store;
  store.RegisterSection(L"Notes", 210, fake.Callback(), true);
  Write(disk / "notes.dat", "old");
  // Made by the user running the test in a folder of their own, which is the case where following
  // the link is right.
  fs::create_symlink(disk / "notes.dat", file);
  fake.text = L"kept on another disk";
  store.MarkModified(L"Notes");
  ASSERT_TRUE(store.Save(L"Notes"));
  EXPECT_TRUE(fs::is_symlink(file));
  EXPECT_EQ(ReadFileBytes(disk / "notes.dat"), "kept on another disk");
  // The temporary file has to be made beside the target, as a rename works only within one file
  // system. Both listings show that nothing is left over on either side.
  EXPECT_EQ(lindro::test::FolderNames(disk.path()), std::vector<std::string>{"notes.dat"});
  EXPECT_EQ(lindro::test::FolderNames(DataDir()), std::vector<std::string>{"NotesU.DAT"});
  ASSERT_TRUE(store.Load(L"Notes"));
  EXPECT_EQ(fake.text, L"kept on another disk");

  for (const lindro::test::ForeignLinkCase& c : lindro::test::kForeignLinkCases) {
    SCOPED_TRACE(c.name);
    // Changing the owner of a link takes root, so such cases are passed over without it while the
    // others still run.
    if (c.needsRoot && lindro::test::SkipWithoutRoot(c.name)) continue;
    if (c.needsRoot) {
      // lchown changes the link itself; chown would follow it and change the file it leads to.
      ASSERT_EQ(::lchown(file.c_str(), lindro::test::kOtherUser, lindro::test::kOtherUser), 0);
    }
    ASSERT_EQ(::chmod(DataDir().c_str(), c.folderMode), 0);
    fake.text = L"never there";
    store.MarkModified(L"Notes");
    testing::internal::CaptureStderr();
    EXPECT_FALSE(store.Save(L"Notes"));
    testing::internal::GetCapturedStderr();
    // The mode and owner are put back before the checks, so the next case starts from the user's
    // own link in a private folder.
    ASSERT_EQ(::chmod(DataDir().c_str(), 0700), 0);
    ASSERT_EQ(::lchown(file.c_str(), ::geteuid(), ::getegid()), 0);
    EXPECT_EQ(ReadFileBytes(disk / "notes.dat"), "kept on another disk");
    EXPECT_EQ(lindro::test::FolderNames(disk.path()), std::vector<std::string>{"notes.dat"});
    EXPECT_TRUE(fs::is_symlink(file));
  }
}

// ---------------------------------------------------------------------------------------------
// Free disk space

struct FixedRecordingFolder : IRecordingFolderSource {
  // Public so that a test can set it directly; the override hands out a copy.
  std::wstring folder;
  std::wstring RecordingFolder() const override { return folder; }
};

TEST_F(DataStoreTest, FreeDiskSpace) {
  std::vector<std::wstring> asked;
  std::vector<int> pauses;
  int failures = 0;
  // Stands in for the system's answer: it fails as many times as failures says, then gives a fixed
  // size. Probe and pause are passed in, so the retries can be counted without waiting.
  const FreeBytesProbe probe = [&](const std::wstring& folder) -> std::optional<uint64_t> {
    asked.push_back(folder);
    if (failures > 0) {
      --failures;
      return std::nullopt;
    }
    // 5 * 1048576 + 1048575 = 6291455 bytes. Whole megabytes are rounded down, so the answer is 5
    // and not 6.
    return uint64_t{5} * 1024 * 1024 + 1024 * 1024 - 1;  // just under 6 MB
  };
  const RetryPause pause = [&](int ms) { pauses.push_back(ms); };

  FreeDiskSpace space = QueryFreeDiskSpace(L"/music", probe, pause);
  EXPECT_EQ(space.folder, L"/music");
  EXPECT_EQ(space.megabytes, 5);

  // Five failures are retried 5 ms apart; the sixth try answers.
  asked.clear();
  failures = 5;
  space = QueryFreeDiskSpace(L"/music", probe, pause);
  EXPECT_EQ(space.megabytes, 5);
  EXPECT_EQ(asked.size(), 6u);
  // Five pauses for six tries: the wait lies between tries and not after the last one.
  EXPECT_EQ(pauses, std::vector<int>(5, 5));

  // Six failures: a value that raises no warning.
  asked.clear();
  failures = 6;
  space = QueryFreeDiskSpace(L"/music", probe, pause);
  EXPECT_EQ(asked.size(), 6u);
  // An unknown amount must not look like a full disk, so it is reported as the largest value
  // instead of 0 or a negative one.
  EXPECT_EQ(space.megabytes, INT32_MAX);

  // More than a 32-bit count of megabytes is held at the largest.
  space = QueryFreeDiskSpace(L"/huge", [](const std::wstring&) { return std::optional<uint64_t>(UINT64_MAX); }, pause);
  // UINT64_MAX bytes are about 1.7e13 megabytes. Without the limit, the conversion to 32 bits
  // could come out negative or small and pass for a full disk.
  EXPECT_EQ(space.megabytes, INT32_MAX);

  // An empty folder means the recordings folder.
  space = QueryFreeDiskSpace(L"", probe, pause);
  EXPECT_EQ(space.folder, (DataDir() / "Recording").wstring());
  FixedRecordingFolder recordings;
  recordings.folder = L"/chosen/recordings";
  // The source is held globally as a plain pointer. It is cleared right after the query, before
  // the local object goes away and before another test can ask it.
  SetRecordingFolderSource(&recordings);
  space = QueryFreeDiskSpace(L"", probe, pause);
  SetRecordingFolderSource(nullptr);
  EXPECT_EQ(space.folder, L"/chosen/recordings");

  // The system's own answer for a real folder.
  space = QueryFreeDiskSpace(DataDir().parent_path().wstring());
  // Without a probe the real file system is asked. The upper bound makes sure that this was a true
  // answer and not the value given after six failures.
  EXPECT_GT(space.megabytes, 0);
  EXPECT_LT(space.megabytes, INT32_MAX);
}

}  // namespace
