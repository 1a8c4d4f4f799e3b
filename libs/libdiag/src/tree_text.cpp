// The tree outline: one line per node under box-drawing connectors.

#include <string>

#include "libdiag/text.hpp"

namespace libdiag::tree {

namespace {

// Appends the node's line and its children's; `prefix` is restored on return.
void emit(const TreeNode& node, bool last, std::string& prefix, std::string& out) {
  if (!out.empty()) out += '\n';
  out.append(prefix).append(last ? "\u2514\u2500\u2500 " : "\u251C\u2500\u2500 ");
  out.append(node.label ? *node.label : node.id);
  const std::size_t kept = prefix.size();
  prefix.append(last ? "    " : "\u2502   ");
  for (std::size_t i = 0; i < node.children.size(); ++i)
    emit(node.children[i], i + 1 == node.children.size(), prefix, out);
  prefix.resize(kept);
}

}  // namespace

std::string render_text(const TreeDiagram& diagram) {
  std::string out, prefix;
  for (std::size_t i = 0; i < diagram.roots.size(); ++i)
    emit(diagram.roots[i], i + 1 == diagram.roots.size(), prefix, out);
  return out;
}

}  // namespace libdiag::tree
