// The document the engine's HTML parser builds from a text, written out as
// one string without its comment nodes: adjacent runs of text are one run,
// as they are once the comments between them are gone. The comment filter
// must leave this unchanged.
#ifndef TESTS_GUMBO_TREE_H
#define TESTS_GUMBO_TREE_H

#include <gumbo.h>

#include <string>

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
