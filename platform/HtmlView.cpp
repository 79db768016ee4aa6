#include "HtmlView.h"

HtmlView::HtmlView(QWidget *parent)
    : QWidget(parent)
{
}

HtmlView::~HtmlView() = default;
