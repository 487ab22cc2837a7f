/*
 * Folds the code page, the number settings and the nation and area tables into one value, in a
 * fixed sequence. A setting that affects number parsing has to be added here, or its change leaves
 * the digest the same.
 */
#include "media/number_rules_digest.h"

#include "app/load_stamp.h"
#include "media/phone_number.h"
#include "platform/codepage/codepage.h"

uint64_t NumberRulesDigest(const CPhoneNumberAX& service) {
  const NumberSettings& settings = service.Settings();
  ContentDigest digest;
  digest.AddNumber(platform::codepage::AnsiCodePage());
  digest.AddNumber(settings.InsidePhoneLength());
  digest.AddText(settings.LocalCode()).AddText(settings.NationCode()).AddText(settings.VirtualNumber());
  digest.AddNumber(settings.OutsideLineDial()).AddText(settings.OutsideLinePrefix());
  digest.AddNumber(settings.IpDial()).AddText(settings.IpDialCode());
  digest.AddNumber(service.Nations().size());
  for (const auto& [nation, place] : service.Nations()) digest.AddNumber(nation).AddText(place);
  digest.AddNumber(service.Areas().size());
  for (const auto& [nation, areas] : service.Areas()) {
    // The area count goes in before the areas, so that entries moved from one nation to the next
    // do not produce the same sequence of additions.
    digest.AddNumber(nation).AddNumber(areas.size());
    for (const auto& [area, place] : areas) digest.AddNumber(area).AddText(place);
  }
  return digest.Value();
}

uint64_t NumberRulesDigest() { return NumberRulesDigest(GetPhoneNumberAX()); }
