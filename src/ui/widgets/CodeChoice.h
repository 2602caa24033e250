#pragma once

#include <QComboBox>
#include <QSize>

// A list of a code table's names, as wide as `characters` characters and
// an icon whatever its names: the sky's long names never widen the form.
// QComboBox's own policy for that size (AdjustToMinimumContentsLengthWithIcon)
// makes the list's popup (a list view in its frame) the moment it is set,
// which costs the window's opening more than the rest of the form: the size
// is computed here as that policy computes it, and the popup made when first
// opened.
class TCodeChoice final : public QComboBox {
public:
    explicit TCodeChoice(int characters);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int Characters;
};
