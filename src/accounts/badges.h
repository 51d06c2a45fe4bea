// The badge definitions and awards.
#pragma once

// Empties the badge definition list and loads the built-in definitions in their table order.
void LoadBadgeDefinitions();
