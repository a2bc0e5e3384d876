/*
 * Creates new nodes in a tree and links nodes in as last children. New elements and text nodes
 * start without a parent and are handed to the tree's KeepDetached. AppendChild checks every rule
 * before it touches the tree: the kinds of parent and child, that no cycle forms, at most one
 * top-level element and no top-level text in a document, and the depth limit. Only then does it
 * unlink the child from its old place and link it, so a refusal leaves both where they were.
 * LinkLastChild is the bare pointer splice and expects a child that is already detached.
 */
#include "platform/xml/TreeEdit.h"

#include "platform/xml/DomError.h"
#include "platform/xml/NodeNames.h"
#include "platform/xml/Utf8Text.h"
#include "platform/xml/XmlLimits.h"

#include <new>

namespace xmldom {

namespace {

// Elements from `node` up to the top, `node` included when it is one.
int ElementDepth(xmlNodePtr node)
{
    // The document node is not counted, so an element "b" under "root/a" has depth 3.
    int depth = 0;
    for (; node; node = node->parent)
        if (node->type == XML_ELEMENT_NODE)
            ++depth;
    return depth;
}

// Levels of elements in the subtree of `root` (0 when it is no element);
// a walk without recursion. Only elements have children here, so a node's
// level in the walk is its element level.
int SubtreeHeight(xmlNodePtr root)
{
    int height = 0;
    // Level starts at 1, so the root element counts itself: an element with a child element that
    // has a child element gives 3. Text children are not elements and never raise the height.
    int level = 1;
    xmlNodePtr node = root;
    while (node) {
        if (node->type == XML_ELEMENT_NODE) {
            if (level > height)
                height = level;
            if (node->children) {
                node = node->children;
                ++level;
                continue;
            }
        }
        // Each step back up lowers the level by one, and the climb stops at root, so the walk
        // never leaves the subtree.
        while (node != root && !node->next) {
            node = node->parent;
            --level;
        }
        node = node == root ? nullptr : node->next;
    }
    return height;
}

bool CanHoldChildren(xmlNodePtr node)
{
    // Attributes, text and the other kinds are refused as parents.
    return node->type == XML_ELEMENT_NODE || node->type == XML_DOCUMENT_NODE;
}

bool CanBeChild(xmlNodePtr node)
{
    switch (node->type) {
    case XML_ELEMENT_NODE:
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE:
    case XML_COMMENT_NODE:
    case XML_PI_NODE:
        return true;
    default:
        return false;
    }
}

} // namespace

xmlNodePtr CreateElement(XmlTree& tree, const xmlChar* qualifiedName)
{
    // The dictionary's string becomes the node's name as it is.
    xmlNodePtr element = xmlNewDocNodeEatName(tree.Document(), nullptr, const_cast<xmlChar*>(qualifiedName), nullptr);
    if (!element)
        throw std::bad_alloc();
    tree.KeepDetached(element);
    return element;
}

xmlNodePtr CreateText(XmlTree& tree, const std::string& text)
{
    xmlNodePtr node = xmlNewDocTextLen(tree.Document(), Chars(text), static_cast<int>(text.size()));
    if (!node)
        throw std::bad_alloc();
    tree.KeepDetached(node);
    return node;
}

void AppendChild(xmlNodePtr parent, xmlNodePtr child)
{
    if (!CanHoldChildren(parent))
        throw DomError(E_FAIL, "This kind of node cannot have children");
    if (!CanBeChild(child))
        throw DomError(E_FAIL, "This kind of node cannot be appended as a child");
    // Finding the child among the parent and its ancestors means the append would make a cycle.
    for (xmlNodePtr above = parent; above; above = above->parent)
        if (above == child)
            throw DomError(E_FAIL, "A node cannot be appended to itself or to one of its descendants");
    if (parent->type == XML_DOCUMENT_NODE) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
            throw DomError(E_FAIL, "Text cannot be appended at the top level of a document");
        if (child->type == XML_ELEMENT_NODE) {
            xmlNodePtr root = xmlDocGetRootElement(reinterpret_cast<xmlDocPtr>(parent));
            // Appending the document's current top element again is allowed; it only moves to the
            // end.
            if (root && root != child)
                throw DomError(E_FAIL, "A document can have only one top-level element");
        }
    }
    // A parent at depth 3 with a child subtree of height 2 makes 5 levels. A text child has height
    // 0, so it passes whenever the parent itself is within the limit.
    if (ElementDepth(parent) + SubtreeHeight(child) > kMaxElementDepth)
        throw DomError(E_FAIL, "Elements would be nested deeper than " + std::to_string(kMaxElementDepth) +
                                   " levels");

    // Unlinking comes after every check, so a refused append leaves the child in its old place.
    if (child->parent)
        xmlUnlinkNode(child);
    LinkLastChild(parent, child);
}

void LinkLastChild(xmlNodePtr parent, xmlNodePtr child)
{
    // No unlinking happens here: a child that still had a parent would be left in its old sibling
    // list as well.
    child->parent = parent;
    child->prev = parent->last;
    child->next = nullptr;
    if (parent->last)
        parent->last->next = child;
    else
        parent->children = child;
    parent->last = child;
}

} // namespace xmldom
