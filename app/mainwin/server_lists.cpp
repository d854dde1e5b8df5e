/*
 * Fills the main window's list view for the NAS tree's node kinds: server rows with their address
 * and status columns, rows for a node's children, and the CD image rows of one image folder. Each
 * fill wraps its changes in a ListUpdate, clears or appends rows, and sorts at the end. A row that
 * cannot be added empties the list and shows a message. Image records come from the server's cache
 * through ListCdImages, or from a background read queued by QueueImageListRead. Both paths end in
 * FillImageRows, which moves the records into form.ListedImages so each row's data pointer stays
 * valid until the next image fill.
 */
#include "server_lists.h"

#include "central.h"
#include "kinddialog.h"
#include "listview_sort.h"
#include "nasservertext.h"
#include "server_nodes.h"
#include "utils.h"

#include "msgbox.h"
#include "unit_call.h"
#include "vcl/screen.h"

namespace {

constexpr char kNoText[] = "----------";
// Image sizes are counted in blocks of this many bytes; a size of 10 formats as 20480 bytes.
constexpr std::int64_t kImageBlockBytes = 2048;

// BeginUpdate on construction and EndUpdate on destruction, so the list repaints once even when a
// fill returns early.
struct ListUpdate {
    explicit ListUpdate(vcl::TListView* list) : items(list->Items()) { items->BeginUpdate(); }
    ~ListUpdate() { items->EndUpdate(); }
    vcl::TListItems* items;
};

// A row that could not be made: the list is emptied and the user told.
void RowFailed(vcl::TListView* list) {
    list->Items()->Clear();
    ShowKindMessage(GetMessageText(66), 30);
}

// Null when the list could not add an item; callers then call RowFailed.
vcl::TListItem* AddRow(vcl::TListView* list, const std::string& caption, int image, void* data) {
    vcl::TListItem* row = list->Items()->Add();
    if (!row) return nullptr;
    row->SetCaption(caption);
    row->SetImageIndex(image);
    row->SetData(data);
    return row;
}

// width is the field's array size, so the conversion is bounded by the field.
std::string FieldText(const char* field, std::size_t width, bool utf8) {
    return utf8 ? Utf8FieldText(field, width) : AnsiFieldText(field, width);
}

// Rows for each child of node (ListChildNodes and ListNasNetwork).
void ListChildren(TForm_Central& form, vcl::TTreeNode* node, bool withCount) {
    if (!node || !form.ListView) return;
    vcl::TListView* list = form.ListView;
    ListUpdate update(list);
    list->Items()->Clear();
    for (int i = 0; i < node->Count(); ++i) {
        vcl::TTreeNode* child = node->Item(i);
        vcl::TListItem* row =
            AddRow(list, child->GetText(), child->GetImageIndex(), child->GetData());
        if (!row) {
            RowFailed(list);
            return;
        }
        // The count column is the child's own child count followed by message 140.
        if (withCount) row->SubItems()->Add(std::to_string(child->Count()) + GetMessageText(140));
    }
    SortListRows(list);
}

} // namespace

std::string FormatSizeText(std::uint32_t count, int mode) {
    // The product is taken in 64 bits, so even the largest 32-bit count cannot overflow; a count
    // of 512 scales 1048576 bytes.
    if (mode == 0 || (mode >= 2 && mode <= 4))
        return utils::FormatScaledSize(mode, static_cast<std::int64_t>(count) * kImageBlockBytes);
    return std::to_string(count) + " BYTE(S)";
}

ImageRowTexts GetImageRowTexts(const NasImgInfo& image, int encodingKind) {
    const bool utf8 = encodingKind == 1 || encodingKind == 2;
    ImageRowTexts t;
    t.Name = FieldText(image.name, sizeof image.name, utf8);
    t.Path = FieldText(image.path, sizeof image.path, utf8);
    t.Size = FormatSizeText(image.size, 0);
    // Bit 0 of flags puts "*" before the state text; states 3 and 4 share one message, and any
    // other state shows "---".
    if (image.flags & 1) t.State = "*";
    switch (image.state) {
    case 1:
        t.State += GetMessageText(834);
        break;
    case 2:
        t.State += GetMessageText(869);
        break;
    case 3:
    case 4:
        t.State += GetMessageText(870);
        break;
    default:
        t.State += "---";
        break;
    }
    static const char* const kFileSystems[] = {"UNKNOW", "ISO 9660", "UDF", "HFS", "HFS+"};
    // Values above 4 fall back to entry 0, so an unknown file system never indexes past the table.
    t.FileSystem = kFileSystems[image.fileSystem <= 4 ? image.fileSystem : 0];
    return t;
}

bool ImageInFolder(const std::string& path, const std::string& folderText, bool other,
                   const CNasServer& server) {
    // An image lies in the folder named before the first "/" of its path; "[ Other ]" lists the
    // images whose folder is none of the server's, so that every image shows in one list.
    const std::size_t slash = path.find('/');
    if (other) {
        // A path without "/" has no folder, so only "[ Other ]" lists it.
        if (slash == std::string::npos) return true;
        // Clamped so GetImgFolderName is never asked past kImgFolderMax; for "Games/x.iso" the
        // first 5 characters are compared with each folder name.
        const int count = std::min(server.ImgFolderCount, CNasServer::kImgFolderMax);
        for (int i = 0; i < count; ++i)
            if (path.compare(0, slash, server.GetImgFolderName(i)) == 0) return false;
        return true;
    }
    // Without a "/" an image belongs to no named folder.
    return slash != std::string::npos && path.compare(0, slash, folderText) == 0;
}

bool AddServerListRow(const CNASSvrNet& units, vcl::TListView* list, vcl::TTreeNode* node) {
    if (!list || !node) return true;
    // Null when the node's handle names no unit in units; the row then takes the node's own text
    // and image, with no data.
    const CNASSvrNet::ServerPtr server = units.Share(NasUnitHandle::FromData(node->GetData()));
    vcl::TListItem* row =
        server ? AddRow(list, server->GetName(), ServerNodeKind(*server), server->UnitHandle.Data())
               : AddRow(list, node->GetText(), node->GetImageIndex(), nullptr);
    if (!row) {
        list->Items()->Clear();
        ShowKindMessage(GetMessageText(66), 30);
        return false;
    }
    vcl::TListSubItems* sub = row->SubItems();
    if (!server) {
        // Seven placeholders keep the same column count as a server row.
        for (int i = 0; i < 7; ++i)
            sub->Add(kNoText);
        return true;
    }
    _INFO_STRING info;
    server->GetHintLines(info);
    // Encoding kind 2 shows the extended name in the first column instead of the workgroup.
    sub->Add(server->GetTextEncoding() == 2 ? info.ExtendedName : info.Workgroup);
    sub->Add(info.Lan0Ip);
    sub->Add(info.Lan1Ip);
    sub->Add(server->IsFlag30Set() ? info.Lan2Ip : kNoText);
    sub->Add(info.FirmwareVersion);
    sub->Add(info.Status);
    sub->Add(info.Comment);
    return true;
}

void ListServersOfNode(const CNASSvrNet& units, vcl::TListView* list, vcl::TTreeNode* node,
                       int options) {
    if (!list || !node) return;
    ListUpdate update(list);
    for (int i = 0; i < node->Count(); ++i) {
        vcl::TTreeNode* child = node->Item(i);
        // Skipped children get no row; the remaining rows are still sorted.
        if ((options & kListSkipUnanswered) && child->GetImageIndex() == nkRemoteUnanswered)
            continue;
        const CNASSvrNet::ServerPtr server = units.Share(NasUnitHandle::FromData(child->GetData()));
        if (server && (options & kListSkipPendingTasks) && server->GetPendingTasks(false) != 0)
            continue;
        // AddServerListRow has already emptied the list, so the fill stops without sorting.
        if (!AddServerListRow(units, list, child)) return;
    }
    SortListRows(list);
}

void AppendServerListRow(TForm_Central& form, vcl::TTreeNode* node) {
    if (!form.ListView) return;
    ListUpdate update(form.ListView);
    // Sorting only after a row was added; on failure the list is already empty.
    if (AddServerListRow(form.NasSvrNet, form.ListView, node)) SortListRows(form.ListView);
}

void ListChildNodes(TForm_Central& form, vcl::TTreeNode* node) {
    ListChildren(form, node, false);
}

void ListNasNetwork(TForm_Central& form) {
    ListChildren(form, form.NasNetworkNode, true);
}

void ListCdImages(TForm_Central& form, vcl::TTreeNode* folderNode, bool bypassCache) {
    vcl::TListView* list = form.ListView;
    if (!folderNode || !list) return;
    vcl::TTreeNode* serverNode = folderNode->Parent();
    if (!serverNode) return;
    vcl::TTreeNode* branch = serverNode->Parent();
    const CNASSvrNet::ServerPtr server = form.UnitOf(serverNode->GetData());
    // folderNode's parent is the unit's node; only folders whose grandparent is one of the two
    // server branches are listed.
    if (!server || !branch || (branch != form.NasServersNode && branch != form.RemoteServersNode))
        return;

    vcl::THourGlass wait(vcl::crDefault);
    const UnitCommand command; // the image list and the drive list wait kUnitCommandWait in all
    int count = 0;
    auto images = form.NasSvrNet.GetImageListCached(server.get(), count, bypassCache);
    if (!images) {
        {
            ListUpdate update(list);
            list->Items()->Clear();
        }
        // Cleared only after the rows are gone, since the rows pointed into these records.
        form.ListedImages.clear();
        if (branch == form.RemoteServersNode) {
            // The unit no longer answers: its node turns into an unanswered entry. The folder
            // node goes with it, so nothing below may touch folderNode.
            form.TreeView->SetSelected(form.RemoteServersNode);
            form.TreeView->Items()->BeginUpdate();
            serverNode->Collapse(false);
            serverNode->DeleteChildren();
            serverNode->SetImageIndex(nkRemoteUnanswered);
            serverNode->SetSelectedIndex(nkRemoteUnanswered);
            form.TreeView->Items()->EndUpdate();
        }
        return;
    }

    // Record CD/DVD is offered for an image on a unit with a writer: the unit's drive list is
    // read with its images, once (the unit keeps its object, and the list with it), so that the
    // menus never wait on the unit.
    if (server->GetDriveListKind() == 0) server->LoadDefaultCdDrives();
    FillImageRows(form, folderNode, *server, std::move(*images));
}

void FillImageRows(TForm_Central& form, vcl::TTreeNode* folderNode, const CNasServer& server,
                   std::vector<NasImgInfo> images) {
    vcl::TListView* list = form.ListView;
    if (!folderNode || !list) return;
    ListUpdate update(list);
    list->Items()->Clear();
    // The rows point at the records: they live in the window until the next image fill.
    form.ListedImages = std::move(images);
    if (AddImageRows(list, form.ListedImages, folderNode->GetText(), server)) SortListRows(list);
}

void TForm_Central::QueueImageListRead(vcl::TTreeNode* FolderNode) {
    vcl::TTreeNode* serverNode = FolderNode ? FolderNode->Parent() : nullptr;
    const CNASSvrNet::ServerPtr server = serverNode ? UnitOf(serverNode->GetData()) : nullptr;
    if (!server || !imageListRunner_) return;
    // The record, handle and folder text are copied by value, so the queued task holds no pointer
    // into the tree or the unit's object.
    const NasServerInfo record = server->Info;
    const NasUnitHandle unit = server->UnitHandle;
    const std::string folder = FolderNode->GetText();
    imageListRunner_->Queue([this, record, unit, folder]() -> TBackgroundRunner::Finish {
        // A copy of the unit's record of its own: the window's object is never touched here.
        auto probe = std::make_unique<CNasServer>();
        probe->Info = record;
        // The buffer holds kImageCacheMax records; the returned count is clamped into
        // 0..kImageCacheMax before the resize, so a negative count leaves it empty.
        std::vector<NasImgInfo> images(CNASSvrNet::kImageCacheMax);
        int count = 0;
        // A failed read returns no finish step, and the list stays as it was.
        if (probe->GetImgList(count, images.data()) != 0) return nullptr;
        images.resize(static_cast<std::size_t>(std::clamp(count, 0, CNASSvrNet::kImageCacheMax)));
        return [this, unit, folder, images = std::move(images)]() mutable {
            // Only the same folder of the same unit, still selected, takes the answer.
            vcl::TTreeNode* selected = TreeView->GetSelected();
            // The answer is dropped unless the selection is still an image folder of the same text
            // under the same unit handle; the user may have moved on while the read ran.
            if (!selected || selected->GetImageIndex() != nkImageFolder ||
                selected->GetText() != folder || !selected->Parent() ||
                NasUnitHandle::FromData(selected->Parent()->GetData()) != unit)
                return;
            // The unit may have left the list meanwhile; Share then gives null and nothing is
            // filled.
            if (const CNASSvrNet::ServerPtr now = NasSvrNet.Share(unit))
                FillImageRows(*this, selected, *now, std::move(images));
        };
    });
}

std::size_t TForm_Central::ImageListReadsPending() const {
    // Zero when no runner exists.
    return imageListRunner_ ? imageListRunner_->Pending() : 0;
}

bool AddImageRows(vcl::TListView* list, std::vector<NasImgInfo>& images,
                  const std::string& folderText, const CNasServer& server) {
    // The "[ Other ]" node is recognised by message 845, the text BuildImageFolderNodes gives its
    // last folder node.
    const bool other = folderText == GetMessageText(845);
    const int encoding = server.GetTextEncoding();
    // Taken by reference so &image points at the caller's vector, which must outlive the rows.
    for (NasImgInfo& image : images) {
        ImageRowTexts t = GetImageRowTexts(image, encoding);
        if (!ImageInFolder(t.Path, folderText, other, server)) continue;
        vcl::TListItem* row = AddRow(list, t.Name, nkCdImage, &image);
        if (!row) {
            RowFailed(list);
            return false;
        }
        vcl::TListSubItems* sub = row->SubItems();
        sub->Add(std::move(t.Path));
        sub->Add(std::move(t.Size));
        sub->Add(std::move(t.State));
        sub->Add(std::move(t.FileSystem));
    }
    return true;
}
