#pragma once
// A digest of everything the number service's results depend on: the user's number settings, the
// location tables and the ANSI code page. Two equal digests mean that every number is parsed,
// normalised and stripped of its prefixes alike.
#include <cstdint>

class CPhoneNumberAX;

uint64_t NumberRulesDigest(const CPhoneNumberAX& service);
// Of the program's number service.
uint64_t NumberRulesDigest();
