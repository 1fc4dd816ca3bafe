#pragma once

// The file dialogs' wildcards. GTK matches patterns case-sensitively, so each extension is given in lower
// and upper case, and "All files" matches every name ("*.*" would miss names without a dot).
namespace KorvaneSsl {
namespace Wildcards {

constexpr char kPrivateKeyOrAll[] = "Privacy Enhanced Mail (*.pem)|*.pem;*.PEM|All files (*.*)|*";
constexpr char kPrivateKey[] = "Privacy Enhanced Mail (*.pem)|*.pem;*.PEM";
constexpr char kCertificateOrAll[] =
    "Certificates X.509 files (*.cer; *.crt)|*.cer;*.crt;*.CER;*.CRT|All files (*.*)|*";
constexpr char kCertificateOrPkcs12[] =
    "Certificates X.509 files (*.cer; *.crt)|*.cer;*.crt;*.CER;*.CRT|"
    "Personal Information Exchange (*.pfx; *.p12)|*.pfx;*.p12;*.PFX;*.P12";
constexpr char kRequest[] = "Certificate Signing Request (*.csr)|*.csr;*.CSR";
constexpr char kImport[] =
    "All supported files|*.cer;*.crt;*.pfx;*.p12;*.CER;*.CRT;*.PFX;*.P12|"
    "Certificates X.509 files (*.cer; *.crt)|*.cer;*.crt;*.CER;*.CRT|"
    "Personal Information Exchange (*.pfx; *.p12)|*.pfx;*.p12;*.PFX;*.P12|All files (*.*)|*";

} // namespace Wildcards
} // namespace KorvaneSsl
