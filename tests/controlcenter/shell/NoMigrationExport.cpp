// A library named like the migration library that lacks its export.
extern "C" __attribute__((visibility("default"))) int KorvaneTestNotAMigration()
{
    return 0;
}
