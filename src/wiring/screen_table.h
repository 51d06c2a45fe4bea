// The screen table's rows (screen_table.cpp): every screen state's show and input functions and
// its help topic, put into the node table's ScreenTable.
#pragma once

// Fills the help column from the rows.
void FillHelpTopics();
// Empties the node table and the map (ClearNodeTable), then fills the screen table's show and
// input columns.
void InitNodeTable();
