// The form pieces the content pages share: hidden fields and the upload boxes' script.
#include "web/sysop/content_pages.h"
#include "web/sysop/panel_layout.h"

// Builds two pieces of form HTML as strings: a hidden input, and a script that ties a file picker,
// a button and an answer element together by their ids. Only the hidden field's value is quoted
// for HTML; its name and the script's ids and address go in as given, so callers must pass text
// that fits there.
std::string HiddenField(const char* name, const std::string& value) {
    return std::string("<input type=hidden name=") + name + " value=" + QuotedValue(value) + ">";
}

std::string UploadBoxScript(const std::string& picker, const std::string& nameField,
                            const std::string& button, const std::string& answer,
                            const std::string& address, int reloadMs) {
    std::string out = "<script>(function(){var f=document.getElementById('" + picker + "');";
    // Without a name field this part is left out. With one, choosing "my art.ans" fills in
    // "my_art.ans", but only while the field is empty, so a typed name stays.
    if (!nameField.empty())
        out += "var n=document.getElementById('" + nameField +
               "');f.addEventListener('change',function(){if(f.files.length&&!n.value)n.value="
               "f.files[0].name.replace(/[^A-Za-z0-9._-]/g,'_');});";
    // The script opens the quote before address and the caller's text must close it: /up' becomes
    // fetch('/up',{...}). That lets a caller go on after the quote with + and a field's value.
    out += "document.getElementById('" + button +
           "').addEventListener('click',function(){if(!f.files.length)return;fetch('" + address +
           ",{method:'POST',body:f.files[0]}).then(function(r){return r.text();}).then(function("
           "t){document.getElementById('" +
           answer + "').textContent=t;setTimeout(function(){location.reload();}," +
           std::to_string(reloadMs) + ");});});})();</script>";
    return out;
}
