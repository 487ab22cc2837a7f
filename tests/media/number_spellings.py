#!/usr/bin/env python3
"""Spellings of phone numbers as people write them, made by the phonenumbers library.

Reads lines "number<TAB>region" (region: where the number is written as given) and writes, for
each, the spellings separated by tabs: E.164, international, the RFC 3966 form without its "tel:",
dialled from another country with "00", and the form dialled from China (for numbers of China
the national form). A number that the library does not take for a valid number gives an empty
line: its spellings would be the library's guesses, not what people write.
"""
import sys

import phonenumbers
from phonenumbers import PhoneNumberFormat


def main():
    for line in sys.stdin.read().splitlines():
        if not line:
            continue
        text, region = line.split("\t")
        number = phonenumbers.parse(text, region)
        if not phonenumbers.is_valid_number(number):
            print()
            continue
        spellings = [
            phonenumbers.format_number(number, PhoneNumberFormat.E164),
            phonenumbers.format_number(number, PhoneNumberFormat.INTERNATIONAL),
            phonenumbers.format_number(number, PhoneNumberFormat.RFC3966)[len("tel:"):],
            phonenumbers.format_out_of_country_calling_number(number, "DE" if number.country_code == 44 else "GB"),
            phonenumbers.format_out_of_country_calling_number(number, "CN"),
        ]
        print("\t".join(spellings))


if __name__ == "__main__":
    main()
