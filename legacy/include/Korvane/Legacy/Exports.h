#pragma once

// The migration library's entry points, undecorated. Not synchronised: one thread at a time.

#include <Korvane/Export.h>
#include <Korvane/Legacy/ServiceConfiguration.h>
#include <Korvane/RuleSet.h>
#include <Korvane/String.h>

#include <boost/shared_ptr.hpp>

extern "C" {

// Test mode moves every path of the library beside the executable. Returns the flag as stored.
KORVANE_API bool SetTestModeToggle(bool isOn);

// The configuration to use from now on: the current file (not changed), a conversion of an earlier
// version, or the default (both changed). Never writes. Throws
// ServiceConfiguration::ConfigurationHasInvalidFormatException when even the default cannot be made.
KORVANE_API boost::shared_ptr<ServiceConfiguration> MigrateCurrentServiceConfiguration();

// Reads the rule-set file the configuration names. False when it is current (`output` holds its rules);
// true when `output` must be written: converted rules, or none when the file or the configuration is
// missing or cannot be converted. Never writes. Throws SystemException, after a Fatal error line, when
// the file cannot be read or RuleSet.xsd cannot be loaded: nothing is converted then.
KORVANE_API bool MigrateCurrentRuleSet(Korvane::RuleSet& output);

// Converts rule-set XML of version 1.0, 1.1, 1.2, 1.3 or 2.0; `output` becomes the rules, or empty when
// that fails. Never throws.
KORVANE_API void MigrateRuleSet(const Korvane::BasicString<wchar_t>& xml, Korvane::RuleSet& output);
typedef void (*MigrateRuleSetFunction)(const Korvane::BasicString<wchar_t>&, Korvane::RuleSet&);

// Both migrations, then writes what changed: each replaced file backed up first (byte-identical, 0600),
// written atomically (0600), the configuration folder made owner-only (not in test mode). Failures of
// the environment are logged and leave every file as it was. For korvane-service only, under the lock
// that guards its rule-set saving; the outcome shows in the files afterwards.
KORVANE_API void MigrateAllAndSave();

} // extern "C"
