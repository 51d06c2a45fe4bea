// The web page editor's page text; its script is src/web/bbs/page_editor.js, built in.
#include "web/bbs/page_editor_page.h"

#include "web/site/embedded_files.h"

// Holds the editor's markup and hands out its script, the two ends of a page that BuildPageEditor
// joins around the canvas script. The order is fixed: the last lines here declare data, reveal,
// flashOn, FORM and OPEN_FIRST inside the open script element, so only script text may follow
// until PageEditorScript closes it. The placeholders are replaced wherever they occur, so their
// names must not be used for anything else in the text. The row choices stop at 7 because
// SetPageFontStyle keeps three bits of that number.
const char* const PageEditorPage = R"HTML(<style>
#tt{width:min(96vw,720px);image-rendering:pixelated;background:#000;border:1px solid #444;cursor:crosshair}
.ebar{margin:6px 0}
#codes button{font:12px monospace;margin:1px;padding:3px 5px;background:#222;color:#ddd;border:1px solid #444}
#l0{background:#600}#l1{background:#060}#l2{background:#660}#l3{background:#066}
#l0,#l1,#l2,#l3{color:#fff;width:3.5em}
#msg{margin-left:8px}
</style>
<div class="ebar">Page <input id="pnum" size="3" maxlength="3" value="NUMHERE"> <button id="load">Open</button>
<span id="subs"></span>
<button id="prevs" title="Previous subpage">&lt;</button><button id="nexts" title="Next subpage">&gt;</button>
<button id="adds">New subpage</button>
<label><input type="checkbox" id="drawmode"> Draw mosaics</label>
<label><input type="checkbox" id="grid" checked> Grid</label>
<button id="save" class="go">Save</button><span id="msg"></span></div>
<canvas id="tt" width="480" height="500" tabindex="0"></canvas>
<div class="ebar" id="codes"></div>
<div class="ebar"><label>Description <input id="desc" size="34" maxlength="60"></label>
Fastext <input id="l0" size="3" maxlength="3"> <input id="l1" size="3" maxlength="3">
<input id="l2" size="3" maxlength="3"> <input id="l3" size="3" maxlength="3"></div>
<div class="ebar">Level 3.5 font style from the cursor:
<label><input type="checkbox" id="stb"> bold</label>
<label><input type="checkbox" id="sti"> italic</label>
<label><input type="checkbox" id="stp"> proportional</label>
for <select id="strows"><option value="0">this row</option><option value="1">+1 row</option><option value="2">+2 rows</option><option value="3">+3 rows</option><option value="4">+4 rows</option><option value="5">+5 rows</option><option value="6">+6 rows</option><option value="7">+7 rows</option></select>
<button id="style">Set style</button></div>
<div class="ebar">Template <select id="tpl">TPLHERE</select> <button id="usetpl">Use it</button>
(its rows replace this subpage's; save to keep them)</div>
<p id="status">Click a cell and type. The buttons put a control code in the cell (it shows as a space and changes the rest of the row). With "Draw mosaics", click or drag to turn a cell's six blocks on and off (the row needs a graphics colour to their left). Arrows move, Backspace and Delete clear, Enter goes to the next row. Row 0 (the header) is made by Orvik.</p>
<script>
var data = null, reveal = true, flashOn = true;
const FORM = 'FORMHERE';
const OPEN_FIRST = 'NUMDEFAULT';
)HTML";

// The text is put together on the first call and kept for the life of the program, so the returned
// reference stays good and later calls only hand it out again.
const std::string& PageEditorScript() {
    // The closing tag is added here and not in the script source; without it the browser would
    // take the rest of the page for script.
    static const std::string script =
        EmbeddedText(kPageEditorJs, kPageEditorJsSize) + "</script>\n";
    return script;
}
