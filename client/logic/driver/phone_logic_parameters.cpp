/*
 * Holds the process-wide record, created with its defaults on first use.
 */
#include "logic/driver/phone_logic_parameters.h"

PhoneLogicParameters& CurrentPhoneLogicParameters() {
  static PhoneLogicParameters parameters;
  return parameters;
}
