#include "ServiceProtocol.h"

namespace KorvaneProtocol {

namespace {

std::string OrPlaceholder(const char* text, const char* placeholder)
{
    return text != nullptr && *text != '\0' ? text : placeholder;
}

} // namespace

// Built from the parts, not soap_print_fault: that writes "fault SOAP-ENV:Client" without the colon.
std::string DescribeFault(soap& context)
{
    std::string text;
    if (context.version != 0)
        text = "SOAP 1." + std::to_string(context.version);
    else
        text = "Error " + std::to_string(context.error);
    // A status without a fault answer (a lost connection, an HTTP error) gets the runtime's own text.
    const char** code = soap_faultcode(&context);
    if (code != nullptr && *code == nullptr) {
        soap_set_fault(&context);
        code = soap_faultcode(&context);
    }
    text += " fault: " + OrPlaceholder(code != nullptr ? *code : nullptr, "[no code]");
    // SOAP 1.1 faults have no subcode; the runtime would repeat the code there.
    text += " [" + OrPlaceholder(context.version == 2 ? soap_fault_subcode(&context) : nullptr, "no subcode") + "]\n";
    text += "\"" + OrPlaceholder(soap_fault_string(&context), "[no reason]") + "\"\n";
    text += "Detail: " + OrPlaceholder(soap_fault_detail(&context), "[no detail]") + "\n";
    return text;
}

} // namespace KorvaneProtocol
