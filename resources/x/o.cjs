/* Quarrow's skin: a Qt style sheet applied to the main window when this file
   stands in the program folder as x/o.cjs. Colours and borders only; the
   controls keep their positions and sizes. */

QGroupBox {
    border: 1px solid #9aa7b8;
    border-radius: 4px;
    margin-top: 7px;
}

QGroupBox::title {
    subcontrol-origin: margin;
    subcontrol-position: top left;
    left: 8px;
    padding: 0 3px;
    color: #1f3b5c;
}

QPushButton {
    color: #13283f;
    border: 1px solid #7f8fa6;
    border-radius: 3px;
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fdfdfe, stop:1 #d9e0ea);
    padding: 0px;
}

QPushButton:hover {
    border-color: #3b6ea5;
    background-color: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c9d8ec);
}

QPushButton:pressed {
    background-color: #b9cbe3;
}

QTreeView {
    border: 1px solid #9aa7b8;
    background-color: #ffffff;
    alternate-background-color: #f4f7fb;
}

QHeaderView::section {
    background-color: #dde4ee;
    border: none;
    border-right: 1px solid #b3bfce;
    border-bottom: 1px solid #b3bfce;
    padding: 2px 4px;
}

QProgressBar {
    border: 1px solid #7f8fa6;
    border-radius: 3px;
    background-color: #ffffff;
    text-align: center;
}

QProgressBar::chunk {
    background-color: #8fb3de;
}
