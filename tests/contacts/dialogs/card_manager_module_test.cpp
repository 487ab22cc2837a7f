// The contacts view as module 1 of the main dialog: its button and its menu item show it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/data_store.h"
#include "app/settings.h"
#include "card_class_dialog_fixture.h"
#include "contacts/dialogs/card_manager_dlg.h"
#include "logic/harness/fake_device.h"
#include "mainwnd/fake_logic.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/qt_app.h"
#include "platform/msgwin/qt_loop.h"
#include "ui/default_skin_fixture.h"
#include "ui/skinned_button.h"

namespace lindro::test {
namespace {

// Drives the main dialog with fake phone logic and checks how module 1 is shown, hidden and shown
// again through its button and direct calls, with its menu item followed along the way. The
// fixture clears the shared data store and settings, and Services() supplies what the dialog is
// built from, so the contacts view has to be registered in windows_ before that call. FindItem
// searches a menu tree depth first; the pointer it returns lies inside the vector it was given,
// and it is null when no item has the id.
const MenuItem* FindItem(const std::vector<MenuItem>& items, int32_t id) {
  for (const MenuItem& item : items) {
    if (item.id == id) return &item;
    if (const MenuItem* inner = FindItem(item.submenu, id)) return inner;
  }
  return nullptr;
}

class ContactsModuleTest : public DefaultSkinWidgetTest {
 protected:
  ContactsModuleTest() {
    QtApp();
    DataStore::Instance().Reset();
    ResetSettings();
    RegisterSettingsSection();
  }
  MainDialogServices Services() {
    MainDialogServices services;
    services.windows = windows_;
    services.logicFactory = [](Logic::IPhoneLogicObserver& observer) -> std::unique_ptr<Logic::IPhoneLogic> { return std::make_unique<FakePhoneLogic>(observer); };
    services.listenForLocalCommands = false;
    services.hideSplash = true;
    // A fixed, huge amount of free space keeps the dialog's behaviour independent of the disk the
    // test runs on.
    services.freeDiskSpace = [] { return FreeDiskSpace{L"/", INT32_MAX}; };
    return services;
  }

  WindowRegistry windows_;
  IsolatedFolders folders_;
  platform::msgwin::QtLoop loop_;
  // Declaration order matters from here on: the device is built on the trace and the registry on
  // the device, so each must follow what it refers to.
  Logic::Testing::CallTrace trace_;
  Logic::Testing::FakeDevice device_{trace_};
  OneDeviceRegistry registry_{device_};
};

TEST_F(ContactsModuleTest, ItsButtonAndMenuItemShowTheContactsView) {
  RegisterContactsModuleView(windows_, false);
  CLindroDlg dialog(Services(), registry_);
  dialog.OnInitDialog();
  ASSERT_NE(dialog.moduleButton(1), nullptr);
  EXPECT_TRUE(dialog.moduleButton(1)->isEnabled());
  const MenuItem* item = FindItem(dialog.systemMenu(), 31001);
  ASSERT_NE(item, nullptr);
  EXPECT_FALSE(item->grayed);

  dialog.moduleButton(1)->click();
  EXPECT_EQ(dialog.currentModule(), 1);
  auto* view = dynamic_cast<CardManagerDlg*>(dialog.EnsureModuleView(1));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->objectName(), QStringLiteral("107"));
  EXPECT_TRUE(view->isVisibleTo(&dialog));
  // Looked up afresh, because the item found above was read before the click.
  EXPECT_TRUE(FindItem(dialog.systemMenu(), 31001)->checked);
  view->OnCommand(3079);  // the recordings: no view registered, nothing changes
  EXPECT_EQ(dialog.currentModule(), 1);
  dialog.ShowHomeModule();
  EXPECT_FALSE(view->isVisibleTo(&dialog));
  dialog.ShowModule(1);
  // The same pointer after a trip to the home module shows that the view was hidden and kept, not
  // built a second time.
  EXPECT_EQ(dialog.EnsureModuleView(1), view);
  EXPECT_TRUE(view->isVisibleTo(&dialog));
}

}  // namespace
}  // namespace lindro::test
