/*
 * Builds the title labels and rows that pages share, so that fonts, colours and gaps are set in
 * one place. The labels wrap and are made without a parent; they get one when the layout holding
 * them is installed on a widget, so a caller must place what it receives.
 */
#include "shell/look/PageHeader.h"

#include "shell/look/FlushLayout.h"
#include "shell/look/Fonts.h"
#include "shell/look/SymbolView.h"
#include "shell/look/TextLabel.h"
#include "shell/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

QLabel* pageTitle(const QString& text, const QString& objectName) {
    return textLabel(text, Fonts::rounded(30, QFont::Bold), Theme::text, true, objectName);
}

QVBoxLayout* pageHeader(const QString& title, const QString& subtitle, const QString& titleName,
                        const QString& subtitleName) {
    auto* header = flushColumn(nullptr, 6);
    header->addWidget(pageTitle(title, titleName));
    header->addWidget(textLabel(subtitle, Fonts::system(15), Theme::muted, true, subtitleName));
    return header;
}

QLabel* cardTitle(const QString& text, qreal size, const QString& objectName) {
    return textLabel(text, Fonts::rounded(size, QFont::DemiBold), Theme::text, true, objectName);
}

QHBoxLayout* symbolTitleRow(const QString& symbol, int symbolSize, const QString& title,
                            const QString& objectName) {
    QHBoxLayout* row = flushRow(nullptr, 10);
    row->addWidget(new SymbolView(symbol, Theme::mint, symbolSize), 0, Qt::AlignVCenter);
    // The title alone has a stretch factor, so it takes the spare width and the symbol keeps its
    // fixed size.
    row->addWidget(cardTitle(title, 18, objectName), 1);
    return row;
}
