/*
 * Shows a folder tree below one root path and reads it from disk lazily. The root item holds the
 * full path and each child item only its name, so GetFullPath rebuilds a path by joining the texts
 * up the parent chain. A folder with something to show gets an empty placeholder child so that it
 * shows an expander; expanding replaces the children with a fresh sorted listing from ListFolder,
 * and collapsing throws them away for a new placeholder. SetSelPath walks a path down this tree by
 * expanding one level at a time.
 */
#include "controls/DirTreeCtrl.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>

namespace {

// Marks an item whose folder has been read at least once.
constexpr int kExpandedOnceRole = Qt::UserRole + 1;

bool IsDotEntry(const char *name)
{
    // True only for "." and "..", not for other names that start with a dot.
    return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

// Whether a directory entry is a folder; symbolic links count by what they point to.
bool EntryIsFolder(const QByteArray &dirPath, const dirent *e)
{
    // The entry's own type is used when the system reports it; only an unknown type or a link
    // costs a stat call, which follows links.
    if (e->d_type == DT_DIR)
        return true;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
        return false;
    struct stat st {};
    const QByteArray full = dirPath + '/' + e->d_name;
    return ::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString JoinPath(const QString &dir, const QString &name)
{
    // Avoids a doubled slash when the directory is the root "/": for example, "/" and "a" give
    // "/a".
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

struct DirCloser
{
    // Lets unique_ptr close each opened directory on every return path.
    void operator()(DIR *d) const { ::closedir(d); }
};

}

void CSortStringArray::Sort()
{
    // stable_sort keeps names that differ only in case in the order they were read.
    if (size() < 2)
        return;
    std::stable_sort(begin(), end(), [](const QString &a, const QString &b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
}

CDirTreeCtrl::CDirTreeCtrl(QWidget *parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    setColumnCount(1);
    setUniformRowHeights(true);
    // These two connections drive all loading: nothing below the root is read until a folder is
    // expanded.
    connect(this, &QTreeWidget::itemExpanded, this, &CDirTreeCtrl::OnItemExpanded);
    connect(this, &QTreeWidget::itemCollapsed, this, &CDirTreeCtrl::OnItemCollapsed);
}

CDirTreeCtrl::~CDirTreeCtrl() = default;

BOOL CDirTreeCtrl::DisplayTree(const QString &rootPath)
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    clear();
    LoadSystemImageList();
    // Files are turned off here, so a tree shown this way lists only folders.
    m_bShowFiles = FALSE;
    const BOOL ok = ListDrives(rootPath);
    m_strRoot.clear();
    return ok;
}

void CDirTreeCtrl::LoadSystemImageList()
{
    m_folderIcon = m_imgSystem.icon(QFileIconProvider::Folder);
    m_fileIcon = m_imgSystem.icon(QFileIconProvider::File);
}

BOOL CDirTreeCtrl::ListDrives(const QString &rootPath)
{
    clear();
    const QString root = QDir::cleanPath(QDir(rootPath).absolutePath());
    // An empty path, which QDir would turn into the working folder, is refused, as is a path that
    // is not a folder; either way the tree is left empty.
    if (rootPath.isEmpty() || !QFileInfo(root).isDir()) {
        m_strError = QStringLiteral("Error Getting Logical DriveStrings!");
        return FALSE;
    }
    QTreeWidgetItem *item = MakePathItem(root, true, true);
    if (HasSubFolders(root) > 0)
        AddPlaceholder(item);
    addTopLevelItem(item);
    return TRUE;
}

QTreeWidgetItem *CDirTreeCtrl::MakePathItem(const QString &path, bool isRoot, bool isFolder) const
{
    auto *item = new QTreeWidgetItem;
    // The root item keeps its whole path as text and every other item just its last component,
    // which is what GetFullPath expects.
    item->setText(0, isRoot ? path : path.mid(path.lastIndexOf('/') + 1));
    item->setIcon(0, isFolder ? m_folderIcon : m_fileIcon);
    return item;
}

void CDirTreeCtrl::AddPlaceholder(QTreeWidgetItem *item)
{
    // The placeholder only makes the expander show; OnItemExpanded deletes it before listing.
    item->addChild(new QTreeWidgetItem);
}

int CDirTreeCtrl::HasSubFolders(const QString &path) const
{
    const QByteArray native = QFile::encodeName(path);
    std::unique_ptr<DIR, DirCloser> dir(::opendir(native.constData()));
    // Returns -1 when the path is missing or not a folder, 0 when it cannot be read or has nothing
    // to show, and 1 at the first folder found (or, with files shown, the first name not starting
    // with a dot), without reading further.
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? -1 : 0;
    while (const dirent *e = ::readdir(dir.get())) {
        if (IsDotEntry(e->d_name))
            continue;
        if (EntryIsFolder(native, e))
            return 1;
        if (m_bShowFiles && e->d_name[0] != '.')
            return 1;
    }
    return 0;
}

void CDirTreeCtrl::ListFolder(QTreeWidgetItem *parent, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    CSortStringArray folders, files;
    {
        // The directory is closed at the end of this block, before HasSubFolders opens each
        // subfolder below.
        std::unique_ptr<DIR, DirCloser> dir(::opendir(native.constData()));
        if (!dir)
            return;  // not searchable: no children
        while (const dirent *e = ::readdir(dir.get())) {
            if (IsDotEntry(e->d_name))
                continue;
            const QString full = JoinPath(path, QFile::decodeName(e->d_name));
            if (EntryIsFolder(native, e))
                folders << full;
            else if (m_bShowFiles)
                files << full;
        }
    }
    folders.Sort();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setUpdatesEnabled(false);
    QList<QTreeWidgetItem *> items;
    items.reserve(folders.size() + files.size());
    for (const QString &folder : folders) {
        // Each folder is opened again to decide whether it gets an expander.
        const int sub = HasSubFolders(folder);
        if (sub < 0) {
            // Gone since the listing: no item for it.
            m_strError = QStringLiteral("Error Gettting SystemFileInfo!");
            continue;
        }
        QTreeWidgetItem *item = MakePathItem(folder, false, true);
        if (sub > 0)
            AddPlaceholder(item);
        items << item;
    }
    // Files come after all folders, and each group is sorted on its own.
    if (m_bShowFiles) {
        files.Sort();
        for (const QString &file : files)
            items << MakePathItem(file, false, false);
    }
    // Adding all children in one call, with updates off, keeps the view from redrawing for each
    // item.
    parent->addChildren(items);
    setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
}

void CDirTreeCtrl::OnItemExpanded(QTreeWidgetItem *item)
{
    // Every expansion reads the disk again.
    qDeleteAll(item->takeChildren());
    item->setData(0, kExpandedOnceRole, true);
    ListFolder(item, GetFullPath(item));
}

void CDirTreeCtrl::OnItemCollapsed(QTreeWidgetItem *item)
{
    // Collapsing drops the listed children, so the next expansion has to read the folder again.
    qDeleteAll(item->takeChildren());
    AddPlaceholder(item);
}

QString CDirTreeCtrl::GetFullPath(const QTreeWidgetItem *item) const
{
    if (!item)
        return QString();
    QStringList parts;
    for (const QTreeWidgetItem *i = item; i; i = i->parent())
        parts.prepend(i->text(0));
    // Texts are collected root first: root "/home" with children "a" and "b" gives "/home/a/b".
    QString path = parts.takeFirst();
    for (const QString &p : parts)
        path = JoinPath(path, p);
    return path;
}

QTreeWidgetItem *CDirTreeCtrl::FindChildByText(QTreeWidgetItem *parent, const QString &text) const
{
    // A null parent searches the top-level items; the comparison is exact and case-sensitive.
    const int n = parent ? parent->childCount() : topLevelItemCount();
    for (int i = 0; i < n; ++i) {
        QTreeWidgetItem *child = parent ? parent->child(i) : topLevelItem(i);
        if (child->text(0) == text)
            return child;
    }
    return nullptr;
}

BOOL CDirTreeCtrl::SetSelPath(const QString &path)
{
    if (path.isEmpty() || topLevelItemCount() == 0)
        return FALSE;
    const QString target = QDir::cleanPath(path);
    QTreeWidgetItem *root = nullptr;
    for (int i = 0; i < topLevelItemCount() && !root; ++i) {
        const QString r = topLevelItem(i)->text(0);
        // The root must match whole components: root "/data" covers "/data" and "/data/x" but not
        // "/database", since the character after the root must be a slash; a root ending in a
        // slash, such as "/", covers every path that starts with it.
        const bool under = target == r || (target.startsWith(r) &&
                                            (r.endsWith('/') || target.at(r.size()) == '/'));
        if (under)
            root = topLevelItem(i);
    }
    // The path must exist on disk now, because the tree is read from disk as it is opened.
    if (!root || !QFileInfo::exists(target))
        return FALSE;

    const QString rest = target.mid(root->text(0).size());
    // For example, target "/data/x/y" under root "/data" leaves "/x/y", which splits into "x" and
    // "y".
    const QStringList components = rest.split('/', Qt::SkipEmptyParts);
    setUpdatesEnabled(false);
    // The root item stands for the first component, as a drive would.
    QTreeWidgetItem *current = root;
    bool found = true;
    auto open = [this](QTreeWidgetItem *item) {
        // Read again what may have changed since it was last expanded.
        if (item->isExpanded())
            collapseItem(item);
        expandItem(item);
    };
    // Each open fires itemExpanded, which lists the item's children before FindChildByText looks
    // among them.
    open(current);
    for (const QString &component : components) {
        QTreeWidgetItem *child = FindChildByText(current, component);
        // A missing step leaves the tree opened down to the last folder found, with the current
        // item unchanged, and the call returns FALSE.
        if (!child) {
            found = false;
            break;
        }
        open(child);
        current = child;
    }
    if (found)
        setCurrentItem(current);
    setUpdatesEnabled(true);
    return found ? TRUE : FALSE;
}

#include "moc_DirTreeCtrl.cpp"
