// Text layout: lines, word wrapping, tabs and alignment.
#include "platform/gdi/text_layout.h"

#include "platform/gdi/font_face.h"
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

namespace
{
constexpr int DEFAULT_TAB_LENGTH = 8;
constexpr u32 REPLACEMENT_CHARACTER = 0xFFFD;
constexpr u32 SURROGATE_FIRST = 0xD800;
constexpr u32 LOW_SURROGATE_FIRST = 0xDC00;
constexpr u32 SURROGATE_END = 0xE000;

// One line's code points. The width is 0 while lines are being broken and is filled in by
// LayoutText.
struct TLine
{
    std::vector<u32> text;
    s32 width;
};

// Pen advance of one character at pen position x.
s32 Advance(CFontFace* face, u32 c, s32 x, s32 tabWidth, bool expandTabs)
{
    if (c == '\t' && expandTabs)
    {
        // Moves to the next stop strictly after x: with stops every 40 pixels, x = 45 advances 35
        // and x = 40 advances a full 40. For this x must be counted from the start of the line,
        // not of the rectangle. Without tab expansion a tab takes the advance of the font's own
        // glyph.
        return tabWidth > 0 ? (x / tabWidth + 1) * tabWidth - x : 0;
    }
    return face->Glyph(c).advance;
}

// Adds up the same advances that LayoutText uses to place glyphs, so the measured and drawn widths
// agree.
s32 Measure(CFontFace* face, const std::vector<u32>& text, s32 tabWidth, bool expandTabs)
{
    s32 x = 0;
    for (u32 c : text)
    {
        x += Advance(face, c, x, tabWidth, expandTabs);
    }
    return x;
}

// Splits one paragraph into lines no wider than the width, breaking at blanks; a word wider
// than the line stands alone.
void WrapParagraph(CFontFace* face, const std::vector<u32>& paragraph, s32 width, s32 tabWidth,
                   bool expandTabs, std::vector<TLine>* lines)
{
    std::vector<u32> line;
    size_t at = 0;
    while (at < paragraph.size())
    {
        // Takes one word together with the blanks after it. Blanks at the start of a paragraph
        // form a piece of their own, so each pass consumes at least one character and the loop
        // ends.
        size_t end = at;
        while (end < paragraph.size() && paragraph[end] != ' ' && paragraph[end] != '\t')
        {
            ++end;
        }
        while (end < paragraph.size() && (paragraph[end] == ' ' || paragraph[end] == '\t'))
        {
            ++end;
        }
        std::vector<u32> candidate = line;
        candidate.insert(candidate.end(), paragraph.begin() + ptrdiff_t(at),
                         paragraph.begin() + ptrdiff_t(end));
        // Blanks at the end do not count towards the width, so a word that just fits is not pushed
        // down by the space after it. The whole line is measured again each time because a tab's
        // width depends on where it starts.
        std::vector<u32> trimmed = candidate;
        while (!trimmed.empty() && (trimmed.back() == ' ' || trimmed.back() == '\t'))
        {
            trimmed.pop_back();
        }
        // With characters 8 pixels wide and a width of 50, "aaa bbb" measures 56 and breaks after
        // "aaa". An empty line accepts any word, which is how an overlong one gets a line to
        // itself.
        if (!line.empty() && Measure(face, trimmed, tabWidth, expandTabs) > width)
        {
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
            {
                line.pop_back();
            }
            lines->push_back({line, 0});
            line.assign(paragraph.begin() + ptrdiff_t(at), paragraph.begin() + ptrdiff_t(end));
        }
        else
        {
            line = candidate;
        }
        at = end;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t'))
    {
        line.pop_back();
    }
    // Runs for an empty paragraph too, so a blank line in the text still takes up a line.
    lines->push_back({line, 0});
}

std::vector<TLine> BreakLines(CFontFace* face, const std::vector<u32>& text, const RECT& rect,
                              UINT format, s32 tabWidth, bool expandTabs)
{
    std::vector<TLine> lines;
    // A single line drops its line breaks without putting a space in their place and ignores
    // DT_WORDBREAK.
    if ((format & DT_SINGLELINE) != 0)
    {
        std::vector<u32> one;
        std::copy_if(text.begin(), text.end(), std::back_inserter(one),
                     [](u32 c) { return c != '\r' && c != '\n'; });
        lines.push_back({one, 0});
        return lines;
    }
    std::vector<u32> paragraph;
    // Ends the current paragraph, which becomes one line, or several with wrapping, and clears it
    // for the next.
    auto flush = [&]() {
        if ((format & DT_WORDBREAK) != 0)
        {
            WrapParagraph(face, paragraph, rect.right - rect.left, tabWidth, expandTabs, &lines);
        }
        else
        {
            lines.push_back({paragraph, 0});
        }
        paragraph.clear();
    };
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '\r')
        {
            continue;
        }
        if (text[i] == '\n')
        {
            flush();
            continue;
        }
        paragraph.push_back(text[i]);
    }
    // The text after the last newline is a paragraph even when empty: "a" followed by a newline
    // gives two lines, and an empty text gives one.
    flush();
    return lines;
}
} // namespace

std::vector<u32> DecodeUtf16(const char16_t* text, int count)
{
    std::vector<u32> out;
    if (text == nullptr)
    {
        return out;
    }
    // A negative count stops at the terminator, while a given count is followed exactly and may
    // include zero units.
    for (int i = 0; count < 0 ? text[i] != 0 : i < count; ++i)
    {
        const u32 unit = text[i];
        if (unit < SURROGATE_FIRST || unit >= SURROGATE_END)
        {
            out.push_back(unit);
            continue;
        }
        // The next unit is looked at only if it lies within the text, so a high surrogate at the
        // very end does not read past it.
        const bool hasNext = count < 0 ? text[i + 1] != 0 : i + 1 < count;
        const u32 next = hasNext ? text[i + 1] : 0;
        if (unit < LOW_SURROGATE_FIRST && next >= LOW_SURROGATE_FIRST && next < SURROGATE_END)
        {
            // Each surrogate carries ten bits: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
            // 0x1F600. The extra increment skips the low half.
            out.push_back(0x10000 + ((unit - SURROGATE_FIRST) << 10) + (next - LOW_SURROGATE_FIRST));
            ++i;
        }
        else
        {
            // Only the lone surrogate is consumed; the unit after it is decoded on its own in the
            // next pass.
            out.push_back(REPLACEMENT_CHARACTER);
        }
    }
    return out;
}

// Breaks the text into lines, measures them, fixes the top and the extent of the block, then
// places the glyphs. The widest line must be known before the extent can be aligned.
TTextLayout LayoutText(CFontFace* face, const char16_t* text, int count, const RECT& rect,
                       UINT format, int tabLength, eVerticalCentring centring)
{
    TTextLayout layout{{}, rect, 0};
    const bool expandTabs = (format & DT_EXPANDTABS) != 0;
    const int tabs = (format & DT_TABSTOP) != 0 && tabLength > 0 ? tabLength : DEFAULT_TAB_LENGTH;
    // An average width of 7 with the default length puts stops 56 pixels apart.
    const s32 tabWidth = face->AverageWidth() * tabs;
    std::vector<TLine> lines =
        BreakLines(face, DecodeUtf16(text, count), rect, format, tabWidth, expandTabs);
    s32 widest = 0;
    for (TLine& line : lines)
    {
        line.width = Measure(face, line.text, tabWidth, expandTabs);
        widest = std::max(widest, line.width);
    }
    const s32 lineHeight = face->LineHeight();
    const s32 height = lineHeight * s32(lines.size());
    s32 top = rect.top;
    // DT_VCENTER is tested before DT_BOTTOM and so wins when both are set. Several lines are
    // centred only in eBlock mode: three 20-pixel lines in a height of 100 start 20 pixels down.
    // Otherwise the block stays at the top.
    if ((format & DT_SINGLELINE) != 0 && (format & DT_VCENTER) != 0)
    {
        top = rect.top + (rect.bottom - rect.top - lineHeight) / 2;
    }
    else if (centring == eVerticalCentring::eBlock && (format & DT_VCENTER) != 0)
    {
        top = rect.top + (rect.bottom - rect.top - height) / 2;
    }
    else if ((format & DT_SINGLELINE) != 0 && (format & DT_BOTTOM) != 0)
    {
        top = rect.bottom - lineHeight;
    }
    s32 extentLeft = rect.left;
    if ((format & DT_CENTER) != 0)
    {
        extentLeft = rect.left + (rect.right - rect.left - widest) / 2;
    }
    else if ((format & DT_RIGHT) != 0)
    {
        extentLeft = rect.right - widest;
    }
    layout.extent = RECT{extentLeft, top, extentLeft + widest, top + height};
    // For a single line the result runs from the rectangle's top to the line's bottom: a 16-pixel
    // line centred in 40 starts at 12 and returns 28.
    layout.height = (format & DT_SINGLELINE) != 0 ? top - rect.top + lineHeight : height;
    for (size_t n = 0; n < lines.size(); ++n)
    {
        const TLine& line = lines[n];
        // Each line is aligned by its own width, so shorter lines sit inside the extent of the
        // widest. A line wider than the rectangle starts to its left when centred or
        // right-aligned.
        s32 x = rect.left;
        if ((format & DT_CENTER) != 0)
        {
            x = rect.left + (rect.right - rect.left - line.width) / 2;
        }
        else if ((format & DT_RIGHT) != 0)
        {
            x = rect.right - line.width;
        }
        const s32 baseline = top + s32(n) * lineHeight + face->Ascent();
        s32 pen = 0;
        for (u32 c : line.text)
        {
            // Blanks move the pen but place no glyph, so an unexpanded tab draws nothing either.
            if (c != '\t' && c != ' ')
            {
                layout.glyphs.push_back({c, x + pen, baseline});
            }
            pen += Advance(face, c, pen, tabWidth, expandTabs);
        }
    }
    return layout;
}
