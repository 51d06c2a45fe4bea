// Empty bodies until this part of the server is built.
#include "federation/activitypub.h"

void LoadActivityPubConfig() {}
void PumpActivityPub() {}
bool ServeActivityPubRoutes(HttpConnection&, const std::string&, const std::string&,
                            const std::string&, const std::string&) {
    return false;
}
