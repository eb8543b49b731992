#pragma once

#include "app/form.h"
#include "commands/dispatcher.h"

#include <QWidget>
#include <memory>

// The one window of the tool. It builds the controls at their fixed places, owns the shared
// state, and wires every event through the error guard to its handler in the subsystems.
class TForm1 : public QWidget, public Form {
    Q_OBJECT
  public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Replaces where modal boxes go (tests record them instead of blocking).
    void setDialogs(std::unique_ptr<Dialogs> dialogs);
    const ReplyEffects& replyEffects() const { return effects_; }

    // Event handlers, by control and event. Called directly they let errors through, as a
    // handler invoked by another handler does; events reach them through the error guard.
    void FormCreate();
    void cbb_ComEnter();
    void cbb_ComClick() {}
    void btn_ComClick();
    void Memo_MSGDblClick();
    void Comm1ReceiveData(const QByteArray& chunk);
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button12Click();
    void Timer_bautTimer();
    void Button2Click();
    void Button14Click();
    void Button13Click();
    void Button7Click();
    void Button1Click();
    void Button3Click();
    void Timer5Timer();
    void Button21Click();
    void Button18Click();
    void AdvStringGrid1ClickCell(int ARow, int ACol);
    void Button9Click();
    void Button22Click();
    void Button8Click();

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void buildControls();
    void wireEvents();
    void onEvent(void (TForm1::*handler)());

    std::unique_ptr<Dialogs> dialogs_;
    ReplyEffects effects_;
};

// The reply effects of every feature, as the window hands them to the dispatcher.
ReplyEffects MakeReplyEffects();
