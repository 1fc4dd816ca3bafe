// OpenSSL 3.0's legacy provider keeps a child library context that process exit never frees
// (openssl/openssl#16516). Read only in address-sanitizer builds; libcrypto has no frame pointers, so
// the stacks that name the provider need the slow unwinder.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:OSSL_provider_init\n"
           "leak:OSSL_PROVIDER_try_load\n";
}
