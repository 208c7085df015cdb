#!/usr/bin/python3
"""A drag source of another program: a small window that drags the file URLs
of its arguments (text/uri-list) when pressed.

    dragsource.py X Y PATH...

Places its 200 x 200 window at X, Y, prints "ready" once shown, and prints
"dropped N" (N the drop action, 0 for none) after each drag."""
import sys

from PyQt5.QtCore import QMimeData, Qt, QTimer, QUrl
from PyQt5.QtGui import QDrag
from PyQt5.QtWidgets import QApplication, QLabel


class Source(QLabel):
    def __init__(self, paths):
        super().__init__("drag me")
        self.paths = paths
        self.setAlignment(Qt.AlignCenter)

    def mousePressEvent(self, event):
        mime = QMimeData()
        mime.setUrls([QUrl.fromLocalFile(p) for p in self.paths])
        drag = QDrag(self)
        drag.setMimeData(mime)
        action = drag.exec_(Qt.CopyAction)
        print("dropped", int(action), flush=True)


def main():
    app = QApplication(sys.argv[:1])
    x, y = int(sys.argv[1]), int(sys.argv[2])
    source = Source(sys.argv[3:])
    source.setGeometry(x, y, 200, 200)
    source.show()
    QTimer.singleShot(300, lambda: print("ready", flush=True))
    sys.exit(app.exec_())


if __name__ == "__main__":
    main()
