#include "mainwnd/rules/program_data.h"

#include "app/settings.h"
#include "batch/batch_dial_manager.h"
#include "contacts/card_class_manager.h"
#include "contacts/card_manager.h"
#include "media/records/call_register_manager.h"
#include "media/records/recording_manager.h"

void RegisterProgramDataSections() {
  // The first registration creates the data-file store and with it the data folder.
  RegisterSettingsSection();
  RegisterCardsInfoSection();
  RegisterCardClassSection();
  RegisterBatchDialTaskSection();
  CallRegisterManager::RegisterSection();
  RecordingManager::RegisterSection();
}

void LoadProgramData() {
  GetCardManager();
  GetCallRegisterManager();
  GetRecordingManager();
}
