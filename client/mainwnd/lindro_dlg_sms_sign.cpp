#include <QApplication>

#include "app/message_box.h"
#include "mainwnd/lindro_dlg.h"
#include "mainwnd/sms_sign_manager_dlg.h"

bool CLindroDlg::ShowSmsSignManager() {
  // The composer asks from its own modal run: the manager goes over it.
  QWidget* parent = QApplication::activeModalWidget();
  CSmsSignManagerDlg dialog(smsSignatures_, parent ? parent : this, &sharedImages());
  if (dialog.DoModal() != msgbox::kIdOk) return false;
  SetSmsSignatures(dialog.saved());
  return true;
}
