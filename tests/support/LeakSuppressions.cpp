// Read only in address-sanitizer builds, by every test program.
// OpenSSL 3.0's legacy provider keeps a child library context that process exit never frees
// (openssl/openssl#16516); libcrypto has no frame pointers, so the stacks that name the provider need
// the slow unwinder. The toolkit's libraries keep their font, type and theme caches until exit.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:OSSL_provider_init\n"
           "leak:OSSL_PROVIDER_try_load\n"
           "leak:libfontconfig.so\n"
           "leak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\n"
           "leak:libgtk-3.so\n"
           "leak:libgdk-3.so\n"
           "leak:libpango-1.0.so\n"
           "leak:libpangoft2-1.0.so\n"
           "leak:libcairo.so\n";
}
