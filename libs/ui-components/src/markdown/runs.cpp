/*
 * Turns a tree of parsed markdown inlines into a flat list of styled runs, and those runs into UI
 * spans or plain text. flatten_into and flatten_one call each other down the tree, passing the
 * style by value, so a child adds to what it inherits without affecting its siblings. Runs come
 * out in document order. Separate helpers remove images from a list of inlines or collect them,
 * looking only at the top level and directly inside links.
 */
#include "ui_components/markdown/runs.hpp"

#include "md_parser/math.hpp"
#include "text/space.hpp"

namespace ui_components::markdown {

namespace {

using Kind = Inline::Kind;

// Declared early because flatten_one and flatten_into call each other.
void flatten_into(std::vector<StyledRun>& out, std::span<const Inline> inlines, RunStyle style,
                  const FlattenOptions& options);

void push(std::vector<StyledRun>& out, std::string text, RunStyle style) {
  out.push_back(StyledRun{std::move(text), std::nullopt, style});
}

void flatten_one(std::vector<StyledRun>& out, const Inline& in, RunStyle style,
                 const FlattenOptions& options) {
  switch (in.kind) {
    case Kind::Text:
      push(out, std::string(in.text), style);
      break;
    case Kind::SoftBreak:
      push(out, " ", style);
      break;
    case Kind::HardBreak:
      push(out, "\n", style);
      break;
    case Kind::Code: {
      RunStyle s = style;
      s.code = true;
      push(out, std::string(in.text), s);
      break;
    }
    case Kind::Emphasis:
    case Kind::Strong:
    case Kind::StrongEmphasis:
    case Kind::Strikethrough: {
      RunStyle s = style;
      // Flags are added and never cleared, so strong text inside emphasis ends up both bold and
      // italic.
      s.italic |= in.kind == Kind::Emphasis || in.kind == Kind::StrongEmphasis;
      s.bold |= in.kind == Kind::Strong || in.kind == Kind::StrongEmphasis;
      s.strike |= in.kind == Kind::Strikethrough;
      flatten_into(out, in.children, s, options);
      break;
    }
    case Kind::Link: {
      RunStyle s = style;
      s.link = true;
      // The children go into a list of their own so that the target is put on this link's runs and
      // not on those already in out. Formatting inside the link survives, as one link may yield
      // several runs.
      std::vector<StyledRun> runs;
      flatten_into(runs, in.children, s, options);
      for (StyledRun& r : runs) {
        r.url.emplace(in.text);
        out.push_back(std::move(r));
      }
      break;
    }
    case Kind::Image: {
      // An image becomes a single run. Its alt text is flattened without the surrounding style, so
      // formatting inside the alt text is lost, while the run itself keeps the inherited style.
      std::string alt = runs_to_string(flatten_inlines(in.children, RunStyle{}, options));
      std::string label = options.image_label ? options.image_label(alt) : std::move(alt);
      RunStyle s = style;
      s.image = true;
      push(out, std::move(label), s);
      break;
    }
    case Kind::Html: {
      std::string html = options.strip_html ? strip_html_tags(in.text) : std::string(in.text);
      // Stripping a lone tag such as "<br>" leaves nothing, and then no run is added.
      if (!html.empty()) push(out, std::move(html), style);
      break;
    }
    case Kind::Math:
    case Kind::DisplayMath: {
      RunStyle s = style;
      s.math = true;
      // The source text is the fallback, shown when conversion is off or to_unicode gives no
      // result.
      std::string shown(in.text);
      if (options.math) {
        if (auto unicode = md_parser::math::to_unicode(in.text)) shown = std::move(*unicode);
      }
      push(out, std::move(shown), s);
      break;
    }
  }
}

void flatten_into(std::vector<StyledRun>& out, std::span<const Inline> inlines, RunStyle style,
                  const FlattenOptions& options) {
  for (const Inline& in : inlines) flatten_one(out, in, style, options);
}

}  // namespace

std::vector<StyledRun> flatten_inlines(std::span<const Inline> inlines, RunStyle style,
                                       const FlattenOptions& options) {
  std::vector<StyledRun> out;
  flatten_into(out, inlines, style, options);
  return out;
}

std::string plain_text(std::span<const Inline> inlines, const FlattenOptions& options) {
  return runs_to_string(flatten_inlines(inlines, RunStyle{}, options));
}

std::string runs_to_string(std::vector<StyledRun>&& runs) {
  if (runs.empty()) return {};
  // Takes over the first run's string and appends the rest to it, which is why the runs are passed
  // as an rvalue.
  std::string out = std::move(runs.front().text);
  for (std::size_t i = 1; i < runs.size(); ++i) out += runs[i].text;
  return out;
}

ui::element::Span span_from_run(ui::FrameArena& arena, const StyledRun& run, const ui::Theme& theme,
                                std::optional<gfx::Color> text_color) {
  ui::element::Span span;
  span.text = arena.copy(run.text);
  span.bold = run.style.bold;
  span.italic = run.style.italic;
  span.strikethrough = run.style.strike;
  // Code and math win over links, so code inside a link gets the code colours and no underline.
  // text_color applies only to runs with none of these four flags.
  if (run.style.code || run.style.math) {
    span.bg = theme.inactive();
    span.fg = theme.warning();
  } else if (run.style.link || run.style.image) {
    span.fg = theme.accent();
    span.underline = true;
  } else {
    span.fg = text_color;
  }
  return span;
}

std::string strip_html_tags(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_tag = false;
  for (const char c : text) {
    // Everything from "<" to the next ">" is dropped, and so is a ">" outside a tag: "a<b>c</b>"
    // becomes "ac". A "<" that is never closed drops the rest of the text.
    if (in_tag) {
      in_tag = c != '>';
    } else if (c == '<') {
      in_tag = true;
    } else if (c != '>') {
      out.push_back(c);
    }
  }
  const std::string_view trimmed = text::trim(out);
  return std::string(trimmed);
}

std::vector<Inline> without_images(std::span<const Inline> inlines) {
  std::vector<Inline> out;
  for (const Inline& in : inlines) {
    if (in.kind == Kind::Image) continue;
    if (in.kind != Kind::Link) {
      out.push_back(in);
      continue;
    }
    std::optional<std::string_view> title;
    if (in.title) title = *in.title;
    // The link is rebuilt with an empty child list, keeping its target and title, so that only the
    // children that aren't images are copied in.
    Inline link = Inline::link(Kind::Link, {}, in.text, title);
    for (const Inline& child : in.children) {
      if (child.kind != Kind::Image) link.children.push_back(child);
    }
    // A link that held nothing but images disappears along with them.
    if (!link.children.empty()) out.push_back(std::move(link));
  }
  return out;
}

std::vector<const Inline*> images(std::span<const Inline> inlines) {
  // The pointers refer to the caller's nodes, so they are valid only while that list stays alive
  // and unchanged.
  std::vector<const Inline*> out;
  for (const Inline& in : inlines) {
    if (in.kind == Kind::Image) out.push_back(&in);
  }
  return out;
}

std::vector<std::pair<const Inline*, std::optional<std::string_view>>> linked_images(
    std::span<const Inline> inlines) {
  std::vector<std::pair<const Inline*, std::optional<std::string_view>>> out;
  for (const Inline& in : inlines) {
    if (in.kind == Kind::Image) {
      out.emplace_back(&in, std::nullopt);
    } else if (in.kind == Kind::Link) {
      for (const Inline& child : in.children) {
        // Pairs the image with the target of the link around it; a top-level image has none. The
        // view points into the link node, so it must not outlive it.
        if (child.kind == Kind::Image) out.emplace_back(&child, std::string_view(in.text));
      }
    }
  }
  return out;
}

}  // namespace ui_components::markdown
