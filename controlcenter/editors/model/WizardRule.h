#pragma once

// Which tunnel rules the rule wizard edits, and the endpoint type it starts with and stores as the
// template.

#include "EditorSeams.h"

#include <Korvane/Rules.h>

#include <string>

namespace Editors {

enum class WizardType { Tcp, Udp, Ftp, Pipe, Serial };

extern const char kWizardTypeTemplateKey[];

// One input and one connecting destination, both combined, of the same network kind ("upnp_tcp" and
// "upnp_udp" inputs count as "tcp" and "udp", a "routeseek" destination as "tcp"; any scheme otherwise,
// compared ignoring case); no ping sorter, no traffic log, the treatment of a new rule. The input accepts,
// or is a serial line (see IsWizardInputMode).
bool IsWizardRule(const Korvane::TunnelRule& rule);

// Whether the wizard writes this input accepting: every kind listens but a serial line, which serves one
// peer and so is opened (the engine accepts on nothing else).
bool IsAcceptingWizardInput(const std::wstring& identifier);
// Whether the wizard reads this combined input: accepting, or a serial line in either mode (older rules
// hold accepting lines, which never open; the wizard writes them back opened).
bool IsWizardInputMode(const Korvane::RuleEndpoint& input);

// The scheme of "<scheme>://<rest>": no ":" or "/" in it, and neither part empty; empty otherwise.
std::wstring IdentifierScheme(const std::wstring& identifier);

// "TCP", "UDP", "FTP", "pipe", "serial": the template's spellings, which the endpoint dialog reads too.
const wchar_t* WizardTypeTemplateText(WizardType type);
// The type a new rule starts with: the stored template, exactly spelt, else TCP.
WizardType InitialWizardType(const Settings& settings);
void WriteWizardTypeTemplate(Settings& settings, WizardType type);

} // namespace Editors
