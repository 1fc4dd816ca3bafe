/* A stand-in for the UPnP library's discovery, so that no test ever multicasts off the machine. It
 * defines only upnpDiscover and is linked to the real library, whose other functions a lookup through
 * this object finds. The one device's description URL comes from KORVANE_TEST_UPNP_DEVICE_URL; without
 * it no device is found. The list is one calloc'ed block, as the real freeUPNPDevlist frees it. */

#include <miniupnpc/miniupnpc.h>

#include <stdlib.h>
#include <string.h>

struct UPNPDev* upnpDiscover(int delay, const char* multicastif, const char* minissdpdsock, int localport, int ipv6,
                             unsigned char ttl, int* error)
{
    static const char searchTarget[] = "urn:schemas-upnp-org:device:InternetGatewayDevice:1";
    const char* url = getenv("KORVANE_TEST_UPNP_DEVICE_URL");
    (void)delay;
    (void)multicastif;
    (void)minissdpdsock;
    (void)localport;
    (void)ipv6;
    (void)ttl;
    if (error != NULL)
        *error = 0;
    if (url == NULL || *url == '\0')
        return NULL;

    size_t urlSize = strlen(url) + 1;
    struct UPNPDev* device = calloc(1, sizeof(struct UPNPDev) + urlSize + sizeof(searchTarget) + 1);
    if (device == NULL)
        return NULL;
    memcpy(device->buffer, url, urlSize);
    memcpy(device->buffer + urlSize, searchTarget, sizeof(searchTarget));
    device->descURL = device->buffer;
    device->st = device->buffer + urlSize;
    device->usn = device->buffer + urlSize + sizeof(searchTarget);
    return device;
}
