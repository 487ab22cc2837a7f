// The import-or-export question, the column-mapping dialog of the card import and the group-mail
// question, offscreen over the default skin with private stores and scripted message boxes.
#include <QApplication>
#include <QCheckBox>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>

#include "app/funccfg.h"
#include "card_class_dialog_fixture.h"
#include "contacts/dialogs/import_dialogs.h"
#include "ui/enhanced_list.h"
#include "ui/skinned_edit.h"

namespace {

using lindro::test::CardClassDialogTest;

// Answers the boxes in turn (OK once the script is used up) and keeps their texts.
struct ScriptedBoxes : IMessageBoxPresenter {
  std::deque<int> answers;
  std::vector<std::wstring> texts;
  int Show(PromptParent, const std::wstring& text, const std::wstring&, uint32_t) override {
    // The text is kept before an answer is chosen, so boxes beyond the end of the script are
    // counted as well.
    texts.push_back(text);
    if (answers.empty()) return msgbox::kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
};

class ImportDialogsTest : public CardClassDialogTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, so the scripted presenter installed here is the one in
    // force when the test body runs.
    CardClassDialogTest::SetUp();
    ResetFuncCfg();
    SetMessageBoxPresenter(scripted);
  }
  void TearDown() override {
    // The opener may capture a test's local variables by reference, so it must not outlive the
    // test.
    CAskImOrOutputCardsInfoDlg::SetHelpOpener({});
    ResetFuncCfg();
    CardClassDialogTest::TearDown();
  }

  // A file with a name, a mobile, a column empty in every record, an office phone and notes.
  static CardMappingRequest Request(bool backup) {
    CardMappingRequest request;
    request.proposedCategory = kClassFriend;
    request.backup = backup;
    request.header = {L"Name", L"Mobile", L"Pager", L"Office", L"Notes"};
    request.firstRecord = {L"Ann", L"13900001111", L"", L"", L"met at golf"};
    // Emptiness is judged over the whole file, not the first record: Office has no value in Ann's
    // record but is not marked empty, whereas Pager is.
    request.emptyColumns = {false, false, true, false, false};
    return request;
  }
  std::unique_ptr<CImportRelationSelDlg> Open(bool backup) {
    auto dialog = std::make_unique<CImportRelationSelDlg>(Request(backup), nullptr, classes.get());
    dialog->show();
    QApplication::processEvents();
    return dialog;
  }
  // Clicks the row's assignment cell and chooses the chooser's entry.
  static void Assign(CImportRelationSelDlg& dialog, int row, int entry) {
    CEnhancedListCtrl* list = dialog.List();
    // The cell's rectangle is relative to the list, while the click is sent to the viewport, so
    // the viewport's offset is taken off first.
    const QPoint cell = list->GetSubItemRect(row, 1).center() - list->viewport()->pos();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell);
    auto* chooser = Control<QComboBox>(&dialog, CImportRelationSelDlg::kColumnCombo);
    ASSERT_TRUE(chooser->isVisible());
    chooser->setCurrentIndex(entry);
    // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is emitted
    // by hand to have the dialog take the entry.
    emit chooser->activated(entry);
    EXPECT_FALSE(chooser->isVisible());
  }
  static std::wstring Assignment(CImportRelationSelDlg& dialog, int row) { return dialog.List()->GetItemText(row, 1); }

  std::shared_ptr<ScriptedBoxes> scripted = std::make_shared<ScriptedBoxes>();
};

TEST_F(ImportDialogsTest, ImportOrExportGivesEachLayoutItsFormatAndOpensTheConfiguredHelp) {
  std::vector<std::wstring> topics;
  CAskImOrOutputCardsInfoDlg::SetHelpOpener([&](const std::wstring& topic) {
    topics.push_back(topic);
    return true;
  });
  CAskImOrOutputCardsInfoDlg dialog;
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.objectName(), "109");
  auto* import = Control<QRadioButton>(&dialog, CAskImOrOutputCardsInfoDlg::kImport);
  auto* exportButton = Control<QRadioButton>(&dialog, CAskImOrOutputCardsInfoDlg::kExport);
  auto* layouts = Control<QComboBox>(&dialog, CAskImOrOutputCardsInfoDlg::kFormat);
  ASSERT_TRUE(import && exportButton && layouts);
  EXPECT_TRUE(import->isChecked());
  EXPECT_FALSE(exportButton->isChecked());
  ASSERT_EQ(layouts->count(), 4);
  EXPECT_EQ(layouts->itemText(3).toStdWString(), Translate("Windows AddressBook"));
  SaveScreenshot(dialog, "import-or-export-cards.png");

  // Listed in the order the loop visits the entries: entry 1 reads formats[0], which is 8, and
  // entry 0, visited last, reads formats[3], which is 0.
  const int32_t formats[] = {8, 9, 9, 0};
  // Entry 0 comes after entry 3, so choosing it is a real change of index; Qt reports no change
  // when the current index is set again.
  for (int entry : {1, 2, 3, 0}) {
    import->click();
    EXPECT_EQ(dialog.Export(), 0);
    layouts->setCurrentIndex(entry);
    EXPECT_TRUE(exportButton->isChecked()) << entry;
    EXPECT_FALSE(import->isChecked()) << entry;
    EXPECT_EQ(dialog.Export(), 1) << entry;
    EXPECT_EQ(dialog.Format(), formats[entry == 0 ? 3 : entry - 1]) << entry;
  }
  // The radio button alone leaves the layout as it was.
  layouts->setCurrentIndex(2);
  import->click();
  // Entry 2 was chosen before the switch to import and back, so its format, 9, must still be
  // there.
  exportButton->click();
  EXPECT_EQ(dialog.Export(), 1);
  EXPECT_EQ(dialog.Format(), 9);

  // Help on the configured topic, or on the help's start without one.
  dialog.GetSkinnedButton(CAskImOrOutputCardsInfoDlg::kHelp)->click();
  ASSERT_TRUE(WriteFuncCfgString(kSectionExtParam, L"ImportHelp", L"import_cards.htm"));
  dialog.GetSkinnedButton(CAskImOrOutputCardsInfoDlg::kHelp)->click();
  // Both clicks happen in the same open dialog, so the second topic shows that the configuration
  // is read at the click and not when the dialog is built.
  EXPECT_EQ(topics, (std::vector<std::wstring>{L"", L"import_cards.htm"}));
}

TEST_F(ImportDialogsTest, MappingShowsTheProposalAndTheChooserChangesARow) {
  std::unique_ptr<CImportRelationSelDlg> dialog = Open(false);
  EXPECT_EQ(dialog->objectName(), "108");
  CEnhancedListCtrl* list = dialog->List();
  EXPECT_EQ(list->objectName(), "1290");
  // The list has one row per card field, not per file column, so row numbers here are field
  // numbers.
  ASSERT_EQ(list->GetItemCount(), kCardFieldCount);
  EXPECT_EQ(list->GetColumnWidth(0), 150);
  EXPECT_EQ(list->RowHeight(), 15);
  EXPECT_EQ(list->GetItemText(0, 0), CardFieldRowText(0, ShownCardFieldNames()));
  EXPECT_EQ(Assignment(*dialog, 0), L"Name (Ann)");
  EXPECT_EQ(Assignment(*dialog, 1), L"Mobile (13900001111)");
  EXPECT_EQ(Assignment(*dialog, 3), L"Office");  // no value in the first record
  EXPECT_EQ(Assignment(*dialog, 5), Translate("<None>"));

  // The chooser leaves the empty column out and shows the first record's values.
  auto* chooser = Control<QComboBox>(dialog.get(), CImportRelationSelDlg::kColumnCombo);
  // Five entries from five columns: "<None>" is added and the empty Pager is dropped.
  ASSERT_EQ(chooser->count(), 5);
  EXPECT_EQ(chooser->itemText(0).toStdWString(), L"  1. " + Translate("<None>"));
  EXPECT_EQ(chooser->itemText(1).toStdWString(), L"  2. Name (Ann)");
  // The number shown is the file column's index plus two, so Office, column 3, is 5 and the
  // dropped Pager leaves a gap at 4.
  EXPECT_EQ(chooser->itemText(3).toStdWString(), L"  5. Office");
  // The item data carries the file column's index. Entry and column are both 3 here because
  // "<None>" shifts the entries up by one and the missing Pager shifts them back.
  EXPECT_EQ(chooser->itemData(3).toInt(), 3);
  EXPECT_FALSE(chooser->isVisible());

  // The type starts normal, the path is the proposed category's and cannot be typed over.
  auto* types = Control<QComboBox>(dialog.get(), CImportRelationSelDlg::kTypeCombo);
  ASSERT_EQ(types->count(), 3);
  EXPECT_EQ(types->currentIndex(), 1);
  auto* path = Control<SkinnedEdit>(dialog.get(), CImportRelationSelDlg::kCategoryPath);
  std::wstring friendPath;
  classes->GetClassPath(kClassFriend, friendPath);
  EXPECT_EQ(path->text().toStdWString(), friendPath);
  path->setText("typed");
  EXPECT_EQ(path->text().toStdWString(), friendPath);
  EXPECT_TRUE(Control<QCheckBox>(dialog.get(), CImportRelationSelDlg::kAppendUnmapped)->isChecked());
  EXPECT_TRUE(Control<QCheckBox>(dialog.get(), CImportRelationSelDlg::kAppendUnmapped)->isEnabled());
  EXPECT_TRUE(Control<QWidget>(dialog.get(), CImportRelationSelDlg::kOneCategory)->isHidden());
  EXPECT_EQ(dialog->GetSkinnedButton(CImportRelationSelDlg::kMore)->text().toStdWString(), Translate("More"));

  // The notes go to the memo row; "<None>" clears the mobile.
  ASSERT_NO_FATAL_FAILURE(Assign(*dialog, 19, 4));
  EXPECT_EQ(Assignment(*dialog, 19), L"Notes (met at golf)");
  ASSERT_NO_FATAL_FAILURE(Assign(*dialog, 1, 0));
  EXPECT_EQ(Assignment(*dialog, 1), Translate("<None>"));
  types->setCurrentIndex(2);
  SaveScreenshot(*dialog, "import-column-mapping.png");

  // OK without a column for the name is refused and the dialog stays.
  ASSERT_NO_FATAL_FAILURE(Assign(*dialog, 0, 0));
  // The script is empty, so the refusal box is answered with OK and the dialog carries on.
  dialog->GetSkinnedButton(1)->click();
  ASSERT_EQ(scripted->texts.size(), 1u);
  EXPECT_EQ(scripted->texts[0], Translate("Cannot import, \"FullName\" field is not assigned"));
  EXPECT_TRUE(dialog->isVisible());
  ASSERT_NO_FATAL_FAILURE(Assign(*dialog, 0, 1));
  dialog->GetSkinnedButton(1)->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  const CardImportSettings& settings = dialog->Settings();
  // Indexed by field and holding a file column: entry 1 gave the name column 0, "<None>" gave the
  // mobile -1, and entry 4 gave row 19 the Notes column, 4.
  EXPECT_EQ(settings.columnOfField[0], 0);
  EXPECT_EQ(settings.columnOfField[1], -1);
  EXPECT_EQ(settings.columnOfField[19], 4);
  // Comes from the type list's entry 2, chosen above.
  EXPECT_EQ(settings.cardType, kCardVip);
  EXPECT_TRUE(settings.appendUnmapped);
  EXPECT_EQ(settings.targetCategory, kClassFriend);
}

TEST_F(ImportDialogsTest, BackupTurnsTheMemoOptionOffAndAsksBeforeOneCategory) {
  std::unique_ptr<CImportRelationSelDlg> dialog = Open(true);
  auto* append = Control<QCheckBox>(dialog.get(), CImportRelationSelDlg::kAppendUnmapped);
  auto* oneCategory = Control<QCheckBox>(dialog.get(), CImportRelationSelDlg::kOneCategory);
  EXPECT_FALSE(append->isEnabled());
  EXPECT_FALSE(append->isChecked());
  EXPECT_TRUE(oneCategory->isVisible());
  EXPECT_FALSE(oneCategory->isChecked());
  SaveScreenshot(*dialog, "import-column-mapping-backup.png");

  // No: neither the option nor the category changes, and no picker opens.
  scripted->answers = {msgbox::kIdNo};
  // An answer is prepared although no picker is expected: if one opened by mistake, it would take
  // the family category and the check on the target below would fail.
  AnswerPicker(kClassFamily);
  dialog->GetSkinnedButton(CImportRelationSelDlg::kMore)->click();
  QApplication::processEvents();  // the unused answer finds no picker
  ASSERT_EQ(scripted->texts.size(), 1u);
  EXPECT_EQ(scripted->texts[0],
            Translate("File being imported is a backup, are you sure want to import all card(s) to within 1 category?"));
  EXPECT_FALSE(oneCategory->isChecked());
  EXPECT_EQ(dialog->Settings().targetCategory, kClassFriend);

  // Yes: the option goes on and the picked category is taken; the next pick asks no more.
  scripted->answers = {msgbox::kIdYes};
  // Prepared before the click, since the picker opens and closes within it and the result is
  // checked straight afterwards.
  AnswerPicker(kClassFamily);
  dialog->GetSkinnedButton(CImportRelationSelDlg::kMore)->click();
  EXPECT_TRUE(oneCategory->isChecked());
  EXPECT_EQ(dialog->Settings().targetCategory, kClassFamily);
  std::wstring familyPath;
  classes->GetClassPath(kClassFamily, familyPath);
  EXPECT_EQ(Control<SkinnedEdit>(dialog.get(), CImportRelationSelDlg::kCategoryPath)->text().toStdWString(), familyPath);
  // An empty answer leaves the picker without a choice, and the category picked before must
  // survive that.
  AnswerPicker(std::nullopt);
  dialog->GetSkinnedButton(CImportRelationSelDlg::kMore)->click();
  // One box came from the refused attempt and one from the accepted one; the third click added
  // none because the option was already on.
  EXPECT_EQ(scripted->texts.size(), 2u);
  EXPECT_EQ(dialog->Settings().targetCategory, kClassFamily);

  dialog->GetSkinnedButton(1)->click();
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_FALSE(dialog->Settings().appendUnmapped);
  EXPECT_TRUE(dialog->Settings().oneCategory);
}

// A file's header and first value of any length show by their start, and the list paints them.
TEST_F(ImportDialogsTest, HugeHeadersAndValuesShowByTheirStart) {
  CardMappingRequest request = Request(false);
  request.header[4] = L"Notes" + std::wstring(100000, L'N');
  // Twenty million characters make any handling of the full value costly, both when the row text
  // is built and when it is painted.
  request.firstRecord[4] = std::wstring(20'000'000, L'W');
  CImportRelationSelDlg dialog(request, nullptr, classes.get());
  dialog.show();
  QApplication::processEvents();
  ASSERT_NO_FATAL_FAILURE(Assign(dialog, 19, 4));
  // Header and value are cut separately, each to the same limit and each with its own ellipsis.
  // The five letters of "Notes" count towards the header's share, hence the subtraction.
  const std::wstring shown = L"Notes" + std::wstring(kShownColumnTextChars - 5, L'N') + L"\u2026 (" +
                             std::wstring(kShownColumnTextChars, L'W') + L"\u2026)";
  EXPECT_EQ(Assignment(dialog, 19), shown);
  auto* chooser = Control<QComboBox>(&dialog, CImportRelationSelDlg::kColumnCombo);
  EXPECT_EQ(chooser->itemText(4).toStdWString(), L"  6. " + shown);
  // Grabbing renders the dialog, so the long texts go through the list's painting code as well as
  // its item texts.
  EXPECT_FALSE(dialog.grab().isNull());
}

TEST_F(ImportDialogsTest, PromptAnswersNothingOnCancel) {
  ImportRelationPrompt prompt(classes.get());
  // AskMapping blocks while its dialog is open and does not hand the dialog out, so a queued
  // callback looks for it among the top-level windows and rejects it.
  QTimer::singleShot(0, [] {
    for (QWidget* widget : QApplication::topLevelWidgets())
      if (auto* dialog = dynamic_cast<CImportRelationSelDlg*>(widget); dialog && dialog->isVisible()) dialog->reject();
  });
  EXPECT_FALSE(prompt.AskMapping(Request(false), nullptr).has_value());
}

TEST_F(ImportDialogsTest, GroupMailKeepsOneAddressKindOn) {
  CSendGroupMailOPDlg dialog;
  dialog.show();
  QApplication::processEvents();
  EXPECT_EQ(dialog.objectName(), "318");
  auto* messenger = Control<QCheckBox>(&dialog, CSendGroupMailOPDlg::kUseMessengerIds);
  auto* email = Control<QCheckBox>(&dialog, CSendGroupMailOPDlg::kUseEmail);
  EXPECT_FALSE(messenger->isChecked());
  EXPECT_TRUE(email->isChecked());
  SaveScreenshot(dialog, "group-mail.png");
  // Clearing the only one turns it on again.
  email->click();
  EXPECT_TRUE(email->isChecked());
  EXPECT_TRUE(dialog.UseEmail());
  // With the messenger kind on as well, email can be switched off, since one kind remains.
  messenger->click();
  email->click();
  EXPECT_TRUE(dialog.UseMessengerIds());
  EXPECT_FALSE(dialog.UseEmail());
  // Clearing the last kind need not bring that same kind back: messenger stays off and email is
  // switched on in its place.
  messenger->click();
  EXPECT_FALSE(dialog.UseMessengerIds());
  EXPECT_TRUE(dialog.UseEmail());
  EXPECT_TRUE(email->isChecked());
}

}  // namespace
