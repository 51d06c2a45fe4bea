#include "web/home_page.h"

// Not built yet.
std::string BuildHomePage() {
    return "";
}
