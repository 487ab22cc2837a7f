#include "contacts/contact_download.h"

bool OpenMessengerChat(const std::string&) { return false; }
