/*
 * Reads the ok value from a redirect's query; a Location without one gives "".
 */
#include "web/panel_fixture.h"

#include "web/http_params.h"

std::string OkOf(const PanelAnswer& answer) {
    const std::string location = answer.Header("Location");
    const size_t q = location.find('?');
    return q == std::string::npos ? "" : QueryParam(location.substr(q + 1), "ok");
}
