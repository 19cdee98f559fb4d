// The main window for a test: shown and active (shortcuts reach the active window only), its
// file dialog answering Next and its message boxes collected in Boxes.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "viewer/Unit1.h"

class TFormFixture : public testing::Test {
 protected:
  void SetUp() override {
    Form = std::make_unique<TForm1>();
    Form->ChooseFile = [this] { return Next; };
    Form->ShowMessageBox = [this](TForm1::TMessageKind, const QString&, const QString& Text) {
      Boxes.push_back(Text);
    };
    Form->show();
    Form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Form.get()));
  }

  // The load command, its dialog answering Path.
  void RunLoad(const std::string& Path) {
    Next = QString::fromStdString(Path);
    Form->BitBtn1Click();
    QCoreApplication::processEvents();
  }

  std::unique_ptr<TForm1> Form;
  QString Next;
  std::vector<QString> Boxes;
};
