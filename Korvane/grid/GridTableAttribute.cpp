/*
 * Keeps a grid table's options and per-column attributes in memory and moves them to and from an
 * XML file. Built-in tables add columns through AddColumnAttribute, which fills both the id-keyed
 * column map and the item-number order map, and NormalizeColumnIndexes renumbers display positions
 * afterwards. ReadTableAttributeFile clears both maps, reads the file's bytes and hands them to
 * ParseTableAttribute, which matches the root's child elements by name and takes columns from the
 * numbered Item elements under ItemCount through ReadColumn. WriteTableAttributeFile builds the
 * same layout with TinyXML, prints it indented and saves it through platform::SaveFile, and both
 * directions report failures as a platform::FileFault.
 */
#include "grid/GridTableAttribute.h"
#include "LangText.h"
#include "platform/LanguageConf.h"
#include "database/XmlBytes.h"
#include "platform/SaveFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <tinyxml.h>
#include <vector>

CGridColumnAttribute::CGridColumnAttribute(
    const QString &strColID_, std::int16_t iColIndex_, const QString &strColShowName_,
    bool isShow_, bool isEdit_, std::int16_t iColWidth_, bool isEnableFilter_,
    std::uint8_t iLock_, std::uint8_t enColSumType_, std::uint8_t iColFont_, bool IsFontWeight_,
    std::uint8_t enSerchType_, const QString &strColFormat_, const QString &strColDestribution_,
    const QString &strTableID_, bool batchEdit_)
    : strColID(strColID_), strColShowName(strColShowName_), strColFormat(strColFormat_),
      iColWidth(iColWidth_), iColIndex(iColIndex_), iColFont(iColFont_),
      IsFontWeight(IsFontWeight_), isEnableFilter(isEnableFilter_), isShow(isShow_),
      batchEdit(batchEdit_), isEdit(isEdit_), iLock(iLock_), enColSumType(enColSumType_),
      enSerchType(enSerchType_), strColDestribution(strColDestribution_),
      strTableID(strTableID_)
{
}

void AddColumnAttribute(CGridTableAttribute &attr, int index, const QString &id,
                        const QString &caption, const QString &description,
                        const QString &tableId, bool isShow, bool isEdit, std::int16_t width,
                        bool isEnableFilter, std::uint8_t iLock, std::uint8_t enColSumType,
                        std::uint8_t iColFont, bool IsFontWeight, std::uint8_t enSerchType,
                        const QString &strColFormat)
{
    // The new column's batchEdit is always false. The index is narrowed to int16 for the display
    // position, while the order map below keys on the full int.
    CGridColumnAttribute col(id, static_cast<std::int16_t>(index), caption, isShow, isEdit,
                             width, isEnableFilter, iLock, enColSumType, iColFont, IsFontWeight,
                             enSerchType, strColFormat,
                             description.isEmpty() ? caption : description, tableId, false);
    // The two maps are filled independently: adding "A" at 1 and then "A" at 3 keeps the column
    // with index 1 but leaves both 1->A and 3->A in the order map.
    attr.m_mapColumns.emplace(id, col);
    attr.m_mapColumnOrder.emplace(index, id);
}

void NormalizeColumnIndexes(CGridTableAttribute &attr)
{
    // The pairs are gathered in id order, because std::map iterates sorted by key. The stable sort
    // therefore breaks ties in position by id. Example: A=5, B=-1, C=5 become B=0, A=1, C=2. The
    // order map is not touched.
    std::vector<std::pair<QString, int>> pairs;
    pairs.reserve(attr.m_mapColumns.size());
    for (const auto &[id, col] : attr.m_mapColumns)
        pairs.emplace_back(id, col.iColIndex);
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.second < b.second; });
    for (std::size_t pos = 0; pos < pairs.size(); ++pos) {
        auto it = attr.m_mapColumns.find(pairs[pos].first);
        if (it != attr.m_mapColumns.end())
            it->second.iColIndex = static_cast<std::int16_t>(pos);
    }
}

// ---- Files ----------------------------------------------------------------------------------

namespace {

// Gives text only when the element's first child is a text node, so a missing element, an empty
// element, or one starting with a child element all give null. The pointer stays owned by the
// document.
const char *TextOf(const TiXmlElement *e)
{
    if (!e)
        return nullptr;
    const TiXmlNode *child = e->FirstChild();
    if (!child || !child->ToText())
        return nullptr;
    return child->Value();
}

// Leading digits as the C library reads them; no text or no digits give 0.
int IntOf(const TiXmlElement *e)
{
    const char *t = TextOf(e);
    return t ? std::atoi(t) : 0;
}

// A missing or empty element gives a null QString, which compares equal to an empty one.
QString StringOf(const TiXmlElement *e)
{
    const char *t = TextOf(e);
    return t ? QString::fromUtf8(t) : QString();
}

void SetXmlElementInt(int value, TiXmlElement *element)
{
    // LinkEndChild hands ownership of the new text node to the element, so the document frees it.
    element->LinkEndChild(new TiXmlText(std::to_string(value).c_str()));
}

void SetXmlElementText(const QString &text, TiXmlElement *element)
{
    element->LinkEndChild(new TiXmlText(text.toUtf8().constData()));
}

// Bools and uint8 fields promote to int here, so true is written as "1" and a font of 11 as "11".
void AppendInt(TiXmlElement *parent, const char *name, int value)
{
    auto *e = new TiXmlElement(name);
    SetXmlElementInt(value, e);
    parent->LinkEndChild(e);
}

void AppendText(TiXmlElement *parent, const char *name, const QString &text)
{
    auto *e = new TiXmlElement(name);
    SetXmlElementText(text, e);
    parent->LinkEndChild(e);
}

// Only strColID and iColIndex are required. Every other key that is absent or empty leaves the
// field as `col` already holds it, which is the class default when the caller passes a fresh
// column.
bool ReadColumn(const TiXmlElement *item, CGridColumnAttribute &col)
{
    const TiXmlElement *idEl = item->FirstChildElement("strColID");
    const TiXmlElement *indexEl = item->FirstChildElement("iColIndex");
    if (!TextOf(idEl) || !TextOf(indexEl))
        return false;
    struct Key {
        const char *name;
        void (*set)(CGridColumnAttribute &, const TiXmlElement *);
    };
    // Each key is looked up as the first child of that name. Numbers are narrowed by the casts, so
    // an iLock of "300" becomes 44, and any nonzero integer counts as true for the bool fields.
    static const Key keys[] = {
        {"enColSumType", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.enColSumType = static_cast<std::uint8_t>(IntOf(e)); }},
        {"enSerchType", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.enSerchType = static_cast<std::uint8_t>(IntOf(e)); }},
        {"iColFont", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.iColFont = static_cast<std::uint8_t>(IntOf(e)); }},
        {"iColWidth", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.iColWidth = static_cast<std::int16_t>(IntOf(e)); }},
        {"iLock", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.iLock = static_cast<std::uint8_t>(IntOf(e)); }},
        {"isEdit", [](CGridColumnAttribute &c, const TiXmlElement *e) { c.isEdit = IntOf(e) != 0; }},
        {"IsFontWeight", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.IsFontWeight = IntOf(e) != 0; }},
        {"isShow", [](CGridColumnAttribute &c, const TiXmlElement *e) { c.isShow = IntOf(e) != 0; }},
        {"strColFormat", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.strColFormat = StringOf(e); }},
        {"strColShowName", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.strColShowName = StringOf(e); }},
        {"isEnableFilter", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.isEnableFilter = IntOf(e) != 0; }},
        {"batchEdit", [](CGridColumnAttribute &c, const TiXmlElement *e) {
             c.batchEdit = IntOf(e) != 0; }},
    };
    for (const auto &k : keys) {
        const TiXmlElement *e = item->FirstChildElement(k.name);
        if (TextOf(e))
            k.set(col, e);
    }
    // Both come from the elements checked at the top, so their text is known to be present.
    col.strColID = StringOf(idEl);
    col.iColIndex = static_cast<std::int16_t>(IntOf(indexEl));
    return true;
}

}

namespace {

bool ParseTableAttribute(const QByteArray &bytes, CGridTableAttribute &attr)
{
    TiXmlDocument doc;
    ParseXmlBytes(doc, bytes);
    // The root's own name is not checked; any first element is taken as the table.
    const TiXmlElement *root = doc.FirstChildElement();
    if (!root)
        return false;
    // A damaged document may still have given a root; whatever follows the damage is lost,
    // so the read as a whole is a failure.
    const bool complete = !doc.Error();

    // Member pointers let one loop set each bool option. Names must match exactly, including case.
    struct BoolKey {
        const char *name;
        bool CGridTableAttribute::*field;
    };
    static const BoolKey boolKeys[] = {
        {"isAllowSort", &CGridTableAttribute::isAllowSort},
        {"isShowTitleFilter", &CGridTableAttribute::isShowTitleFilter},
        {"isMultiRowSelect", &CGridTableAttribute::isMultiRowSelect},
        {"IsMultiRowSelectNoLoseFocus", &CGridTableAttribute::IsMultiRowSelectNoLoseFocus},
        {"isShowSortBar", &CGridTableAttribute::isShowSortBar},
        {"isShowSumBar", &CGridTableAttribute::isShowSumBar},
        {"isWholeRowSelect", &CGridTableAttribute::isWholeRowSelect},
        {"isEnableDragCol", &CGridTableAttribute::isEnableDragCol},
        {"isEnableEdit", &CGridTableAttribute::isEnableEdit},
        {"isMainSortDesc", &CGridTableAttribute::isMainSortDesc},
        {"isSecondSortDesc", &CGridTableAttribute::isSecondSortDesc},
        {"isNoUpdateServerStyle", &CGridTableAttribute::isNoUpdateServerStyle},
    };

    // Children are visited in document order. Unknown names are skipped, and a name given twice
    // ends with its later value.
    for (const TiXmlElement *e = root->FirstChildElement(); e; e = e->NextSiblingElement()) {
        const std::string name = e->Value();
        bool handled = false;
        for (const auto &k : boolKeys) {
            if (name == k.name) {
                // Text such as "yes" reads as 0 through atoi and so gives false.
                attr.*(k.field) = IntOf(e) != 0;
                handled = true;
                break;
            }
        }
        if (handled)
            continue;
        if (name == "DataRowHeight") {
            attr.DataRowHeight = IntOf(e);
        } else if (name == "iPageRows") {
            attr.iPageRows = IntOf(e);
        } else if (name == "iDataRowFont") {
            attr.iDataRowFont = static_cast<std::uint8_t>(IntOf(e));
        } else if (name == "mainSortField") {
            attr.mainSortField = StringOf(e);
        } else if (name == "secondSortField") {
            attr.secondSortField = StringOf(e);
        } else if (name == "UpdateDateTime") {
            attr.UpdateDateTime = StringOf(e);
        } else if (name == "ItemCount") {
            // A count of 0 or below reads no columns, and Item elements numbered past the count
            // are ignored.
            const int count = IntOf(e);
            for (int i = 1; i <= count; ++i) {
                const std::string tag = "Item" + std::to_string(i);
                const TiXmlElement *item = e->FirstChildElement(tag.c_str());
                // A missing Item or one lacking id or index stops the parse with false. Columns
                // read before that point stay in `attr`.
                if (!item)
                    return false;
                CGridColumnAttribute col;
                if (!ReadColumn(item, col))
                    return false;
                // emplace keeps the first column of a repeated id, while the order map is keyed by
                // item number and not by iColIndex. So Item1 and Item2 both "A" give one column
                // "A" with order 1->A and 2->A.
                attr.m_mapColumns.emplace(col.strColID, col);
                attr.m_mapColumnOrder[i] = col.strColID;
            }
        }
    }
    // A damaged document is still walked in full, so the fields it did hold are set even though
    // false is returned.
    return complete;
}

}  // namespace

bool ReadTableAttributeFile(const QString &path, CGridTableAttribute &attr, platform::FileFault *fault)
{
    platform::FileFault unused = platform::FileFault::None;
    // With no `fault` given, the cause goes to a local and is dropped.
    platform::FileFault &why = fault ? *fault : unused;
    why = platform::FileFault::None;
    attr.m_mapColumns.clear();
    attr.m_mapColumnOrder.clear();

    QFile file(path);
    // errno is cleared so that a value left by earlier calls is not taken for the cause of this
    // open failure.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        const int err = errno;
        const QFileInfo info(path);
        // The checks run in this order: a missing path, then a directory, then whatever errno
        // reported. Only when errno stayed 0 is the failure reported as NoPermission.
        why = !info.exists() ? platform::FileFault::Missing
            : info.isDir()   ? platform::FileFault::NotAFile
            : err != 0       ? platform::FileFaultOfErrno(err)
                             : platform::FileFault::NoPermission;
        return false;
    }
    errno = 0;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        why = platform::FileFaultOfErrno(errno);
        return false;
    }
    // On WrongFormat, `attr` may still hold the columns and options read before the parse failed.
    if (!ParseTableAttribute(bytes, attr)) {
        why = platform::FileFault::WrongFormat;
        return false;
    }
    return true;
}

bool WriteTableAttributeFile(const QString &path, const CGridTableAttribute &attr, platform::FileFault *fault)
{
    platform::FileFault unused = platform::FileFault::None;
    platform::FileFault &why = fault ? *fault : unused;
    why = platform::FileFault::None;
    TiXmlDocument doc;
    // The document owns the root and everything linked under it, and frees them when `doc` goes
    // out of scope.
    auto *root = new TiXmlElement("TableAtrri");
    doc.LinkEndChild(root);

    // The reader matches elements by name, so their order here only shapes the file's look.
    AppendInt(root, "isAllowSort", attr.isAllowSort);
    AppendInt(root, "isShowTitleFilter", attr.isShowTitleFilter);
    AppendInt(root, "isMultiRowSelect", attr.isMultiRowSelect);
    AppendInt(root, "IsMultiRowSelectNoLoseFocus", attr.IsMultiRowSelectNoLoseFocus);
    AppendInt(root, "isShowSortBar", attr.isShowSortBar);
    AppendInt(root, "isShowSumBar", attr.isShowSumBar);
    AppendInt(root, "isWholeRowSelect", attr.isWholeRowSelect);
    AppendInt(root, "DataRowHeight", attr.DataRowHeight);
    AppendInt(root, "iDataRowFont", attr.iDataRowFont);
    AppendInt(root, "isEnableDragCol", attr.isEnableDragCol);
    AppendInt(root, "isEnableEdit", attr.isEnableEdit);
    AppendInt(root, "iPageRows", attr.iPageRows);
    AppendText(root, "mainSortField", attr.mainSortField);
    AppendText(root, "secondSortField", attr.secondSortField);
    AppendInt(root, "isMainSortDesc", attr.isMainSortDesc);
    AppendInt(root, "isSecondSortDesc", attr.isSecondSortDesc);

    // Items are numbered 1..n as written, and the count says how many there are, so that a
    // written file always reads back even when the order map has gaps or names a column that
    // is not there. Columns the order map forgot are written after the others.
    auto *itemCount = new TiXmlElement("ItemCount");
    std::vector<const CGridColumnAttribute *> columns;
    std::set<QString> written;
    // Example: with order {1:"B", 2:"X", 4:"B"} and columns A and B, B is taken once, X is
    // skipped, and A comes last. The file then gets ItemCount 2, with Item1=B and Item2=A.
    for (const auto &[n, id] : attr.m_mapColumnOrder) {
        auto it = attr.m_mapColumns.find(id);
        if (it != attr.m_mapColumns.end() && written.insert(id).second)
            columns.push_back(&it->second);
    }
    for (const auto &[id, col] : attr.m_mapColumns) {
        if (written.insert(id).second)
            columns.push_back(&col);
    }
    // The count equals the number of Item elements written, so the reader's loop finds each of
    // Item1..ItemN.
    SetXmlElementInt(static_cast<int>(columns.size()), itemCount);
    int number = 1;
    for (const CGridColumnAttribute *col : columns) {
        auto *item = new TiXmlElement(("Item" + std::to_string(number++)).c_str());
        AppendInt(item, "enColSumType", col->enColSumType);
        AppendInt(item, "enSerchType", col->enSerchType);
        AppendInt(item, "iColFont", col->iColFont);
        // The display position is stored as it is. On reading, the order map is rebuilt from the
        // item numbers and not from this value.
        AppendInt(item, "iColIndex", col->iColIndex);
        AppendInt(item, "iColWidth", col->iColWidth);
        AppendInt(item, "iLock", col->iLock);
        AppendInt(item, "isEdit", col->isEdit);
        AppendInt(item, "IsFontWeight", col->IsFontWeight);
        AppendInt(item, "isShow", col->isShow);
        AppendText(item, "strColFormat", col->strColFormat);
        AppendText(item, "strColID", col->strColID);
        AppendText(item, "strColShowName", col->strColShowName);
        AppendInt(item, "isEnableFilter", col->isEnableFilter);
        AppendInt(item, "batchEdit", col->batchEdit);
        itemCount->LinkEndChild(item);
    }
    root->LinkEndChild(itemCount);

    AppendText(root, "UpdateDateTime", attr.UpdateDateTime);
    AppendInt(root, "isNoUpdateServerStyle", attr.isNoUpdateServerStyle);

    // The indent is four spaces. The reference returned by Str() is valid only while `printer`
    // lives.
    TiXmlPrinter printer;
    printer.SetIndent("    ");
    doc.Accept(&printer);
    const std::string &text = printer.Str();

    platform::SaveFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        why = out.Fault();
        return false;
    }
    errno = 0;
    // A short write maps errno to the fault and cancels the save, so commit is never reached.
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        why = platform::FileFaultOfErrno(errno);
        out.cancelWriting();
        return false;
    }
    // Only a successful commit counts as a completed write.
    if (!out.commit()) {
        why = out.Fault();
        return false;
    }
    return true;
}

QString ShownColumnCaption(const QString &stored)
{
    // Keys are looked up in the CDlgParams section. An empty result or "Not found" falls back to
    // the key itself, so a missing "IDS_X" is shown as "IDS_X".
    if (stored.startsWith(QLatin1String("IDS_"))) {
        const QString text = ReadLangIniString(QStringLiteral("CDlgParams"), stored);
        if (!text.isEmpty() && text != QLatin1String("Not found"))
            return text;
        return stored;
    }
    // Every caption not starting with "IDS_" goes through the translator.
    return platform::TrText(stored);
}
