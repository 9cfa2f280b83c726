// The document the engine's HTML parser builds from a text, written out as
// one string without its comment nodes: adjacent runs of text are one run,
// as they are once the comments between them are gone. The page's budget
// writes the tree it measured back as text that gives this unchanged.
#ifndef TESTS_GUMBO_TREE_H
#define TESTS_GUMBO_TREE_H

#include <gumbo.h>

#include <string>
#include <utility>
#include <vector>

namespace gumbotree {

inline void write_node(const GumboNode* node, std::string* out, bool* inText)
{
	switch (node->type) {
	case GUMBO_NODE_COMMENT:
		return;
	case GUMBO_NODE_TEXT:
	case GUMBO_NODE_WHITESPACE:
	case GUMBO_NODE_CDATA:
		if (!*inText)
			out->append("\"");
		*inText = true;
		out->append(node->v.text.text);
		return;
	default:
		break;
	}
	if (*inText)
		out->append("\"");
	*inText = false;
	const GumboVector* children;
	if (node->type == GUMBO_NODE_DOCUMENT) {
		const GumboDocument& document = node->v.document;
		out->append("#document ");
		out->append(document.has_doctype ? document.name : "-");
		out->append(" ").append(document.public_identifier).append(" ");
		out->append(document.system_identifier);
		out->append(" ").append(std::to_string(document.doc_type_quirks_mode));
		children = &document.children;
	} else {
		const GumboElement& element = node->v.element;
		GumboStringPiece name = element.original_tag;
		if (element.tag == GUMBO_TAG_UNKNOWN && name.data != NULL)
			gumbo_tag_from_original_text(&name);
		out->append("<").append(std::to_string(element.tag_namespace)).append(":");
		if (element.tag != GUMBO_TAG_UNKNOWN)
			out->append(gumbo_normalized_tagname(element.tag));
		else if (name.data != NULL)
			out->append(name.data, name.length);
		for (unsigned i = 0; i < element.attributes.length; i++) {
			const GumboAttribute* attribute = (const GumboAttribute*)element.attributes.data[i];
			out->append(" ").append(attribute->name).append("=").append(attribute->value);
		}
		out->append(">");
		children = &element.children;
	}
	for (unsigned i = 0; i < children->length; i++)
		write_node((const GumboNode*)children->data[i], out, inText);
	if (*inText)
		out->append("\"");
	*inText = false;
	out->append("</>");
}

// The depth of the text's document: elements open at once, html counted.
inline int depth(const std::string& text)
{
	GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
	int most = 0;
	// Without recursion: a hostile tree is deeper than the stack.
	std::vector<std::pair<const GumboNode*, int>> open{{output->document, 0}};
	while (!open.empty()) {
		auto [node, level] = open.back();
		open.pop_back();
		if (node->type != GUMBO_NODE_DOCUMENT && node->type != GUMBO_NODE_ELEMENT
			&& node->type != GUMBO_NODE_TEMPLATE)
			continue;
		if (level > most)
			most = level;
		const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT ? node->v.document.children
																		: node->v.element.children;
		for (unsigned i = 0; i < children.length; i++)
			open.push_back({(const GumboNode*)children.data[i], level + 1});
	}
	gumbo_destroy_output(&kGumboDefaultOptions, output);
	return most;
}

// The text's document, comments left out.
inline std::string tree(const std::string& text)
{
	GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
	std::string out;
	bool inText = false;
	write_node(output->document, &out, &inText);
	gumbo_destroy_output(&kGumboDefaultOptions, output);
	return out;
}

} // namespace gumbotree

#endif
