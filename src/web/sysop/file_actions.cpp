// File areas, the files of an area, and screens and bulletins from the panel.
#include "core/log.h"
#include "core/text.h"
#include "federation/shareable_names.h"
#include "files/file_areas.h"
#include "files/files_bbs_write.h"
#include "platform/files.h"
#include "web/http_params.h"
#include "web/sysop/area_writers.h"
#include "web/sysop/content_actions.h"
#include "web/sysop/panel_layout.h"

namespace {
// A new area's folder: a shareable name without a dot, so 1 to 40 of letters, digits, - and _.
bool IsAreaFolderName(const std::string& name) {
    return IsShareableFileName(name) && name.find('.') == std::string::npos;
}

// Makes the folder of a new area and its first area.txt. The name is checked before it is used in
// a path.
std::string MakeFileArea(WebSession& session, HttpConnection& http, const std::string& area) {
    if (!IsAreaFolderName(area))
        return SysopOkLocation("/sysop/files", "A folder name: letters, digits, - and _.");
    // The second test catches what the area list doesn't show: a plain file of that name, or,
    // where the file system ignores case, an area that differs only in case.
    if (FileAreaExists(area) || PathExists(FileAreaPath(area)))
        return SysopOkLocation("/sysop/files", "There's an area " + area + " already.");
    // The folder comes first because area.txt is written into it.
    MakeFolders(FileAreaPath(area));
    // A new area starts with read level 10, upload level 20 and no groups; FileAreaAction can
    // change them later.
    WriteAreaFile(area, FormField(http, "d"), 10, "", 20, "");
    LogLine("web sysop: " + session.handle + " made the file area " + area);
    return SysopOkLocation("/sysop/files", area + " is ready.");
}

// Returns only the message, for refusals as well as success; AreaFileAction puts it into the
// location, which leads back to the area the file came from.
std::string MoveAreaFile(WebSession& session, HttpConnection& http, const std::string& area,
                         const std::string& name) {
    const std::string to = FormField(http, "to");
    // Moving to the same area is refused here, as the file would otherwise be found below as its
    // own duplicate.
    if (to == area || !FileAreaExists(to)) return "Pick another area to move it to.";
    const std::string target = FileAreaPath(to) + "/" + name;
    // Must come before the rename, which on POSIX systems replaces an existing target without a
    // word.
    if (PathExists(target)) return to + " has a " + name + " already.";
    if (!RenameFile(FileAreaPath(area) + "/" + name, target)) return "It couldn't be moved.";
    // Both listings change only after the rename has worked. The description is taken from the
    // form, not from the old entry, so the move form has to send it along.
    SetFilesBbsEntry(to, name, CleanedField(FormField(http, "d")), false);
    SetFilesBbsEntry(area, name, "", true);
    LogLine("web sysop: " + session.handle + " moved " + name + " from " + area + " to " + to);
    return name + " is in " + to + " now.";
}
}  // namespace

std::string FileAreaAction(WebSession& session, HttpConnection& http) {
    const std::string area = TrimSpaces(FormField(http, "a"));
    // Comes before the test for an existing area, since a new one can't pass it yet.
    if (FormField(http, "new") == "1") return MakeFileArea(session, http, area);
    if (!FileAreaExists(area)) return "/sysop/files";
    // The whole area.txt is written anew from the form, so the form must send the unchanged values
    // too. The description needs no cleaning here, as AreaFileText strips it.
    WriteAreaFile(area, FormField(http, "d"), LeadingInteger(FormField(http, "lv")),
                  CleanedField(FormField(http, "g")), LeadingInteger(FormField(http, "ulv")),
                  CleanedField(FormField(http, "ug")));
    return SysopOkLocation("/sysop/files", area + " saved.");
}

std::string AreaFileAction(WebSession& session, HttpConnection& http) {
    const std::string area = FormField(http, "a");
    const std::string name = FormField(http, "n");
    // Both values go into the path, so they are checked before it is built.
    if (!FileAreaExists(area) || !IsShareableFileName(name)) return "/sysop/files";
    const std::string path = FileAreaPath(area) + "/" + name;
    const FileFacts facts = StatFile(path);
    // A form can be older than the folder: if the file has gone since, or the name is a folder,
    // nothing is done and the areas are listed again.
    if (!facts.exists || facts.folder) return "/sysop/files";
    const std::string what = FormField(http, "do");
    // Save, move and delete each fill this in and share the return at the end, so the sysop stays
    // on the area's own page.
    std::string message;
    if (what == "save") {
        SetFilesBbsEntry(area, name, CleanedField(FormField(http, "d")), false);
        message = name + " saved.";
    } else if (what == "move") {
        message = MoveAreaFile(session, http, area, name);
    } else if (what == "delete") {
        DeleteFile(path);
        // The last argument is true to take the entry out, as MoveAreaFile does for the old area;
        // false sets it.
        SetFilesBbsEntry(area, name, "", true);
        LogLine("web sysop: " + session.handle + " deleted " + area + "/" + name);
        message = name + " deleted.";
    } else {
        return "/sysop";
    }
    // Both values are encoded, because an & in the message would otherwise end the ok field early.
    return "/sysop/files?a=" + PercentEncodeValue(area) + "&ok=" + PercentEncodeValue(message);
}

std::string ScreenAction(WebSession& session, HttpConnection& http) {
    const std::string kind = FormField(http, "w");
    const std::string name = FormField(http, "n");
    // Without the test of kind, any other word would make ScreenFolder pick the screens folder and
    // the delete would happen there.
    if ((kind != "screens" && kind != "bulletins") || !IsShareableFileName(name))
        return "/sysop/screens";
    DeleteFile(ScreenFolder(kind) + name);
    LogLine("web sysop: " + session.handle + " deleted " + kind + "/" + name);
    return SysopOkLocation("/sysop/screens", name + " deleted.");
}
