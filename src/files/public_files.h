// What the web side asks of the file areas: the public file of an area (file_areas.h) and the
// download links made at the file screen (web_links.h).
#pragma once
#include "files/file_areas.h"
#include "files/web_links.h"
