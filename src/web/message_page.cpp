#include "web/message_page.h"

// Not built yet.
std::string BuildMessagePage(int64_t) {
    return "";
}
