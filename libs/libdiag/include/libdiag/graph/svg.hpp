#pragma once
// A laid-out graph as one self-contained SVG document: a fixed header with
// two arrowhead markers and a style sheet, a background, group frames, the
// edges as orthogonal paths with their labels, then the node shapes with
// their text. A cell is 9 px wide and 18 px high, with a 20 px margin on
// every side; every number is written with one decimal digit in plain
// notation (all values are multiples of 0.5).
//
// Text is written XML-escaped, anything else unchanged. An edge whose
// endpoint has no position or box writes nothing, nor does a group none of
// whose members (indices past `node_order` included) has one; nothing here
// fails.

#include <string>
#include <string_view>

#include "libdiag/graph/layout.hpp"
#include "libdiag/model.hpp"

namespace libdiag::graph {

// & < > " ' replaced by &amp; &lt; &gt; &quot; &apos;; an entity already in
// the text is escaped again (&amp; gives &amp;amp;).
std::string xml_escape(std::string_view text);

std::string to_svg(const GraphLayout& layout);

// The graph laid out without limits and written as SVG; the empty string
// for a graph without nodes.
std::string render_svg(const GraphDiagram& graph);

}  // namespace libdiag::graph
