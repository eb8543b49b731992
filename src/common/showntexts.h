/*
 * Expands one list of name and text pairs twice: into the string constants that the program shows,
 * and into rows that can be walked at run time. FSC_SHOWN_TEXTS holds the pairs and takes the name
 * of another macro, which decides what each pair turns into. Inside Texts, the first expansion
 * defines the constants and the second fills the Entry list that All() returns. Because both come
 * from the same pairs, a constant and its row cannot differ in name, wording or order, and one new
 * X line is enough to add both.
 */
#pragma once

// Every text that the tool shows in a status panel, in the live status or in a box, in one
// list. The code that shows a text takes it from here, and the guide's test reads this list:
// a text added here without its explanation in docs/guide.md fails that test, and the test
// also finds Chinese texts written outside this list below the window.
//
// X(name, text): the text as shown, blanks included. %1, %2 … stand for what is filled in
// where it is shown (QString::arg); the guide shows it with an example in their place.
// Add a text at the end of its group, and its explanation to the guide's matching section.
//
// Each becomes `const QString Texts::name`. They are made at start-up: use them in code that
// runs, never to initialise another static.

#include <QList>
#include <QString>

// The whole list is one logical line, so each line but the last must end in a backslash, with
// nothing after it. Notes inside must be block comments: a // comment would run on through the
// joined lines and swallow the entries behind it. Commas inside a string literal do not split the
// arguments, so CsvHeader still passes two. Neighbouring literals, as in ReasonDeniedLinux and
// NewAddressNotOwn, form one argument and are joined by the compiler without a blank between them.
// Entries carry no separator of their own; the macro passed as X has to supply it.
#define FSC_SHOWN_TEXTS(X)                                                                         \
    /* The port: the second status panel and the boxes of opening it */                            \
    X(PortOpened, " 串口号:%1   状态:已开启  波特率:%2")                                           \
    X(PortClosed, " 串口号:%1  状态:关闭")                                                         \
    X(OpenFailed, "未发现可用串口或被占用")                                                        \
    X(OpenFailedInDiscovery, "Error opening serial port")                                          \
    X(ReasonNoPort, "没有可选的端口。请插上转换器，再点“端口：”列表重新选择。")                    \
    X(ReasonBadRate, "波特率“%1”不是整数，请在“波特率：”中选择或填写（如 9600）。")                \
    X(ReasonHeld, "串口已被其他程序占用，请先关闭占用它的程序。")                                  \
    X(ReasonHeldOrDenied, "串口已被其他程序占用，或无权打开。请先关闭占用它的程序。")              \
    X(ReasonDeniedLinux, "没有打开此串口设备的权限。请把用户加入 dialout 组"   \
                         "（sudo usermod -aG dialout $USER），然后注销并重新登录。")               \
    X(ReasonDenied, "没有打开此串口设备的权限。")                                                  \
    X(ReasonGone, "串口不存在或已被拔出，请检查连接后重新选择端口。")                              \
    X(LineLost, "串口连接已断开，请检查连接")                                                      \
    X(BaudFound, "波特率 = (%1)，查询成功！")                                                      \
    X(BaudNotFound, "查询波特率失败，请查看硬件连接！")                                            \
    /* … the port list: what stands beside a virtual port's name */                                \
    X(VirtualPort, "虚拟串口")                                                                     \
                                                                                                   \
    /* 自动连接: its button, the first status panel while it searches and when it ends */       \
    X(AutoConnect, "自动连接")                                                                     \
    X(AutoConnectStop, "停止连接")                                                                 \
    X(SearchTrying, " 自动连接：正在试 %1，%2（%3/%4）")                                           \
    X(SearchTryingSlowly, " 自动连接（慢速复查）：正在试 %1，%2（%3/%4）")                         \
    X(SearchFound, " 已连接：%1，%2，设备ID %3")                                                   \
    X(SearchStopped, " 自动连接已停止，串口已关闭")                                                \
    X(SearchHasLine, " 正在自动连接，请等连接结束或按 Esc 停止后再试！")                           \
    X(SearchNoPorts, " 未找到传感器：没有可选的端口，请插上转换器后再试！")                        \
    X(SearchNotFound, " 未找到传感器")                                                             \
    /* … and the box that ends a search without a find: a line for each port */                    \
    X(SearchReport, "未找到传感器。各端口的情况：")                                                \
    X(SearchPortSilent, "%1：全部 8 种波特率都没有应答（快速、慢速各一遍）")                       \
    X(SearchPortUnreadable, "%1：在 %2 波特率下的应答无法辨认，总线上似乎不止一个设备")            \
    X(SearchPortNotOpened, "%1：无法打开。%2")                                                     \
    X(SearchAdvice, "请检查接线和电源，以及总线上是否另有主站在通信。")                            \
    /* Between the names of a list: ports tried, floors missed */                                  \
    X(ListSeparator, "、")                                                                         \
                                                                                                   \
    /* The commands' own boxes */                                                                  \
    X(ChooseDetectionMode, "请选择检测模式")                                                       \
    X(ChooseSensorType, "请选择传感器类型")                                                        \
    X(NotANumber, "'%1' is not a valid integer value")                                             \
    X(NewAddressNotOwn, "“ID设置为：”中的 %1 不能作为设备ID：设备ID只能是 01 至 F7"                \
                        "（00 是广播地址，F8 至 FF 是保留值）")                                    \
                                                                                                   \
    /* The first status panel: how the last request ended */                                       \
    X(PortNotOpen, " 串口未打开，请先打开串口！")                                                  \
    X(DiscoveryHasLine, " 正在查询波特率，请等查询结束后再试！")                                   \
    X(QueueFull, " 等待发送的命令已满，请等传感器应答后再试！")                                    \
    X(ReceiveError, " 接收数据出错，请重新配置！")                                                 \
    X(DetectionModeDone, "检测模式配置成功")                                                       \
    X(SensorTypeDone, "传感器类型配置成功")                                                        \
    X(TotalDone, "总层数配置成功")                                                                 \
    X(UploadDone, " 楼层配置完成！")                                                               \
    X(NoReply, " %1无应答，请检查接线、设备ID和波特率！")                                          \
    X(NoReplyToBroadcast, " %1无应答，请检查接线和波特率！")                                       \
    X(Refused, " %1被传感器拒绝：%2（异常码 %3）")                                                 \
    X(UploadStalled,                                                                               \
      " 楼层配置未完成（已确认 %1/%2 层）：传感器无应答，检查后请重新发送楼层配置！")              \
    X(UploadRefused, " 楼层配置未完成（已确认 %1/%2 层）：%3被拒绝：%4（异常码 %5）")              \
    X(UploadBlock, "第 %1-%2 层")                                                                  \
    X(NoReplyHeard, " %1无应答（%2），请检查接线、设备ID和波特率！")                               \
    X(NoReplyToBroadcastHeard, " %1无应答（%2），请检查接线和波特率！")                            \
    X(UploadStalledHeard, " 楼层配置未完成（已确认 %1/%2 层）：无应答（%3），请检查后重新发送！")              \
    X(Dropped, " %1已取消：串口已关闭")                                                            \
    X(UploadDropped,                                                                               \
      " 楼层配置未完成（已确认 %1/%2 层）：串口已关闭，请重新打开串口后重新发送楼层配置！")        \
    X(AddressChanged, " 设备ID已改为 %1")                                                          \
    X(BaudChanged, " 传感器波特率已改为 %1，本机串口已随之切换")                                   \
    X(BaudChangedPortRefused, " 传感器已改用 %1 波特率，本机串口却无法切换，请在“波特率：”中选择后重新打开串口！")  \
    /* … what a request heard in place of its answer */                                          \
    X(HeardEchoOnly, "只收到本机发送的回显")                                                       \
    X(HeardJunk, "收到无法识别的数据")                                                             \
    X(HeardBadCrc, "收到的应答校验错误")                                                           \
    X(HeardCutAnswer, "应答中途停顿超过 0.3 秒")                                             \
    X(HeardOtherDevice, "收到设备ID %1 的应答")                                                    \
    /* … the requests as those texts name them */                                                \
    X(AddressQuery, "设备ID查询")                                                                  \
    X(StatusQuery, "状态查询")                                                                     \
    X(ConfigurationRead, "配置读取")                                                               \
    X(TotalWrite, "总层数设置")                                                                    \
    X(DetectionModeWrite, "检测模式设置")                                                          \
    X(SensorTypeWrite, "传感器类型设置")                                                           \
    X(AddressWrite, "设备ID设置")                                                                  \
    X(BaudWrite, "波特率设置")                                                                     \
    X(TableWrite, "楼层表写入")                                                                    \
    X(OtherRequest, "请求")                                                                        \
    /* … and the sensor's reasons for a refusal */                                               \
    X(IllegalFunction, "非法功能")                                                                 \
    X(IllegalAddress, "非法数据地址")                                                              \
    X(IllegalValue, "非法数据值")                                                                  \
    X(DeviceFailure, "从站设备故障")                                                               \
    X(UnknownException, "未知异常")                                                                \
                                                                                                   \
    /* The live status: the running state */                                                       \
    X(Stopped, "停止")                                                                             \
    X(GoingUp, "上行")                                                                             \
    X(GoingDown, "下行")                                                                           \
                                                                                                   \
    /* The floor table: generation, renumbering, the total and the upload */                       \
    X(FloorsNotNumbers, "输入信息不合法")                                                          \
    X(LowestNotBelowHighest, "最低层应小于最高层")                                                 \
    X(LowestOutOfRange, "最低层超界")                                                              \
    X(HighestOutOfRange, "最高层超界")                                                             \
    X(FloorZeroTyped, "请输入非0值")                                                               \
    X(TooManyLayers, "总层数超界（最多 %1 层）")                                                   \
    X(RenumberOutOfRange, "显示楼层超出范围（%1 至 %2）")                                          \
    X(TotalOutOfRange, "楼层范围超限（允许范围：1-90）")                                           \
    X(TableShorterThanTotal, "楼层序列与总层数不符，请先生成序列")                                 \
    X(SendFirstLayersOnly, "楼层表有 %1 层，“总层数：”为 %2。是否只发送前 %2 层？")                \
                                                                                                   \
    /* The floor table as a file */                                                                \
    X(NothingToExport, "还没有楼层表可导出，请先生成序列")                                         \
    X(CsvHeader, "物理层,显示楼层")                                                                \
    X(CsvLine, "第 %1 行：%2")                                                                     \
    X(CsvEmpty, "文件是空的，应有表头“%1”")                                                        \
    X(CsvNotUtf8, "不是 UTF-8 文本（在表格程序中请另存为“CSV UTF-8”）")                            \
    X(CsvWrongHeader, "表头应为“%1”")                                                              \
    X(CsvTooLong, "楼层表最多 %1 层")                                                              \
    X(CsvEmptyLine, "空行，应为物理层 %1 的一行")                                                  \
    X(CsvNotTwoFields, "应为两项：物理层,显示楼层")                                                \
    X(CsvLayerNotNumber, "物理层“%1”不是整数")                                                     \
    X(CsvLayerOutOfOrder, "物理层应为 %1，此处为 %2（各层须从 0 起依次排列，不能缺层）")           \
    X(CsvFloorNotNumber, "显示楼层“%1”不是整数")                                                   \
    X(CsvFloorOutOfRange, "显示楼层 %1 超出范围（%2 至 %3）")                                      \
    X(CsvNoFloors, "表头下没有楼层")                                                               \
    X(ReadFolder, "“%1”是文件夹，不是文件")                                                        \
    X(ReadMissing, "文件“%1”不存在")                                                               \
    X(ReadDenied, "没有读取文件“%1”的权限")                                                        \
    X(ReadFailed, "无法读取文件“%1”（%2）")                                                        \
    X(ReadTooLarge, "文件“%1”太大，不是楼层表")                                                    \
                                                                                                   \
    /* Saving a file (the floor table, the log) */                                                 \
    X(SaveFolder, "“%1”是文件夹，不能作为文件保存")                                                \
    X(SaveNoFolder, "文件夹“%1”不存在")                                                            \
    X(SaveNotFolder, "“%1”不是文件夹")                                                             \
    X(SaveReadOnly, "文件“%1”是只读的")                                                            \
    X(SaveDenied, "没有在文件夹“%1”中写文件的权限")                                                \
    X(SaveDiskFull, "写入“%1”时出错，磁盘可能已满（%2）")                                          \
    X(SaveFailed, "无法保存“%1”（%2）")                                                            \
    X(SaveNoName, "没有文件名")                                                                    \
                                                                                                   \
    /* The log: its clear, which Ctrl+Z takes back, and the header of a saved log */               \
    X(LogCleared, " 通信数据已清空，按 Ctrl+Z 恢复")                                               \
    X(LogFileTitle, "通信日志（%1 %2）")                                                           \
    X(LogFileSavedAt, "保存时间：%1")                                                              \
    X(LogFilePort, "端口：%1")                                                                     \
    X(LogFileRate, "波特率：%1")                                                                   \
    X(LogFileAddress, "设备ID：%1")                                                                \
                                                                                                   \
    /* The run curve (运行曲线): its window, the check of a run and the record as a file */        \
    X(RunCurveTitle, "运行曲线")                                                                   \
    X(RunCurveMenu, "运行曲线…")                                                                   \
    X(RunSpanLabel, "时间范围：")                                                                  \
    X(RunSpanMinute, "1 分钟")                                                                     \
    X(RunSpanTenMinutes, "10 分钟")                                                                \
    X(RunSpanHour, "1 小时")                                                                       \
    X(RunSpanAll, "全部")                                                                          \
    X(RunClear, "清空记录")                                                                        \
    X(RunExportPng, "导出图片…")                                                                   \
    X(RunExportCsv, "导出CSV…")                                                                    \
    X(RunPngFilter, "PNG 图片 (*.png)")                                                            \
    X(RunCsvFilter, "运行记录 (*.csv)")                                                            \
    X(RunPngName, "运行曲线.png")                                                                  \
    X(RunCsvName, "运行记录.csv")                                                                  \
    X(NothingRecorded, "还没有运行记录可导出，请先索取状态")                                       \
    X(RunCount, "记录 %1 条（最多 %2 条，约 %3 小时）")                                            \
    X(RunDropped, "，最早的 %1 条已舍去")                                                          \
    X(RunAxisFloor, "楼层")                                                                        \
    X(RunLegendRefused, "拒绝")                                                                    \
    X(RunTipReply, "时间 %1，楼层 %2，%3")                                                         \
    X(RunTipOther, "时间 %1，%2")                                                                  \
    X(RunCsvHeader, "时间,楼层,状态,事件")                                                         \
    X(RunEventReply, "应答")                                                                       \
    X(RunEventNoReply, "无应答")                                                                   \
    X(RunEventRefused, "拒绝（异常码 %1）")                                                        \
    X(RunCheckNoTable, "没有楼层表，无法检查运行：请先生成序列或导入楼层表")                       \
    X(RunCheckNoRun, "尚无全程运行：请让轿厢从最低层一直运行到最高层（或反向）")                   \
    X(RunCheckRun, "全程运行 %1 → %2（%3 至 %4，每 %5 秒索取一次）：")                                               \
    X(RunCheckClean, "楼层表的每一层都依次出现，没有多余楼层")                                     \
    X(RunCheckReversed, "中途换向，请重新从一端一直运行到另一端")                                  \
    X(RunCheckMissed, "缺少楼层 %1")                                                               \
    X(RunCheckUnexpected, "出现楼层表中没有的楼层 %1")                                             \
    X(RunCheckRepeated, "重复显示 %1")                                                             \
    X(RunCheckOutOfOrder, "顺序错误 %1")                                                           \
    X(RunCheckUnanswered, "（其间 %1 次无应答或被拒绝，缺少的楼层可能只是没有读到）")              \
    X(RunFaultSeparator, "；")                                                                     \
    X(RunCheckFloorTime, "轿厢每层约 %1 秒，")                                                     \
    X(RunCheckUnseen, "%1 层可能在两次索取之间经过，无法判断传感器是否漏数")                       \
    X(RunCheckTryShorter, "：索取间隔对这台轿厢太长，请改为每 %1 秒索取一次，再运行一次")          \
    X(RunCheckTrySlower, "：请让轿厢慢速运行，再运行一次")                                         \
    X(RunPollLabel, "索取间隔：")                                                                  \
    X(RunSeconds, "%1 秒")                                                                         \
    X(RunListCount, "全程运行 %1 次，有问题 %2 次")                                                \
    X(RunListUnjudged, "，无法判断 %1 次")                                                         \
    X(RunListStart, "开始")                                                                        \
    X(RunListDirection, "方向")                                                                    \
    X(RunListEnds, "起止")                                                                         \
    X(RunListInterval, "索取间隔")                                                                 \
    X(RunListVerdict, "结果")                                                                      \
    X(RunListEndsValue, "%1 → %2")                                                                 \
    X(RunListCsvHeader, "开始,结束,方向,起点,终点,索取间隔（秒）,每层用时（秒）,结果")              \
                                                                                                   \
    /* The commissioning report (调试报告): its menu entry, form and file, the first panel */      \
    X(ReportMenu, "生成调试报告…")                                                                 \
    X(ReportFormTitle, "调试报告")                                                                 \
    X(ReportSite, "项目/现场")                                                                     \
    X(ReportLift, "电梯编号")                                                                      \
    X(ReportTechnician, "调试人员")                                                                \
    X(ReportOk, "确定")                                                                            \
    X(ReportCancel, "取消")                                                                        \
    X(ReportSaveTitle, "保存调试报告")                                                             \
    X(ReportFilterPdf, "PDF 文件 (*.pdf)")                                                         \
    X(ReportFilterHtml, "网页文件 (*.html)")                                                       \
    X(ReportFileName, "调试报告_%1.pdf")                                                           \
    X(ReportReading, " 正在读取配置，之后生成调试报告…")                                           \
    X(ReportSaved, " 调试报告已保存（%1）：%2")                                                    \
    X(ReportNoAddress, "“设备ID：”为空，没有发出配置读取")                                         \
    /* … the report itself: its verdict and the reasons for it */                                  \
    X(ReportTitle, "电梯楼层传感器调试报告")                                                       \
    X(ReportVerdict, "结论：%1")                                                                   \
    X(ReportPassed, "合格")                                                                        \
    X(ReportFailed, "不合格")                                                                      \
    X(ReportUnfinished, "未完成")                                                                  \
    X(VerdictNoConfiguration, "没有读到传感器的配置：%1")                                          \
    X(VerdictTotalDiffers, "传感器的总层数为 %1，而下发的楼层表有 %2 层")                          \
    X(VerdictConfigurationRead, "传感器的配置已读回，总层数 %1 与下发的楼层表一致")                \
    X(VerdictNoTable, "窗口中没有楼层表：请先生成序列或导入楼层表，再发送楼层配置")                \
    X(VerdictNotUploaded, "本次没有下发楼层表：请点“发送楼层配置”")                                \
    X(VerdictUploadStopped, "最近一次楼层配置未完成（已确认 %1/%2 层）：请重新发送楼层配置")       \
    X(VerdictTableDiffers, "窗口中的楼层表与最近一次下发的不同（%1）：请重新发送楼层配置")         \
    X(VerdictTableLength, "窗口中 %1 层，下发的 %2 层")                                            \
    X(VerdictTableLayer, "物理层 %1 窗口中为 %2，下发的为 %3")                                     \
    X(VerdictUploaded, "楼层表已下发，已确认 %1/%2 层")                                            \
    X(VerdictNoRun, "没有%1的全程运行（%2 → %3）")                                                 \
    X(VerdictNoRunSinceUpload, "下发楼层表之后没有%1的全程运行（%2 → %3）")                        \
    X(VerdictRunsClean, "上行、下行最近一次全程运行都没有问题")                                    \
    /* … and its parts */                                                                          \
    X(ReportBasics, "基本信息")                                                                    \
    X(ReportMadeAt, "生成时间")                                                                    \
    X(ReportTool, "软件")                                                                          \
    X(ReportPort, "端口")                                                                          \
    X(ReportRate, "波特率")                                                                        \
    X(ReportAddress, "设备ID")                                                                     \
    X(ReportConfiguration, "传感器配置（读回）")                                                   \
    X(ReportMode, "检测模式")                                                                      \
    X(ReportType, "传感器类型")                                                                    \
    X(ReportTotal, "总层数")                                                                       \
    X(ReportUnknownChoice, "未知（%1）")                                                           \
    X(ReportNotRead, "没有读到：%1")                                                               \
    X(ReportTable, "楼层表")                                                                       \
    X(ReportUploadDone, "最近一次下发于 %1 完成，已确认 %2/%3 层")                                 \
    X(ReportUploadStopped, "最近一次下发于 %1 中断，已确认 %2/%3 层")                              \
    X(ReportNotUploaded, "本次没有下发，下表是窗口中的楼层表")                                     \
    X(ReportLayer, "物理层")                                                                       \
    X(ReportFloor, "显示楼层")                                                                     \
    X(ReportRuns, "全程运行")                                                                      \
    X(ReportRunResult, "检查结果")                                                                 \
    X(ReportRunsNote, "结论只看最近一次下发楼层表之后、每个方向最近一次的全程运行")                \
    X(ReportPicture, "最近一次无误的%1全程运行（%2 至 %3）")                                       \
    X(ReportSignature, "调试人员签字：")                                                           \
    X(ReportAcceptance, "验收人员签字：")                                                          \
    X(ReportDate, "日期：")                                                                        \
                                                                                                   \
    /* The guide (F1) */                                                                           \
    X(GuideMissing, "找不到使用说明（%1）")                                                        \
    X(GuideNotOpened, "无法打开使用说明 %1")

namespace Texts {

// Turns a pair into a definition: X(GoingUp, "上行") becomes inline const QString GoingUp =
// QStringLiteral("上行"); with the semicolon supplied here, since the list has none. The keyword
// inline lets all source files that include this header share one object per text, where a plain
// const would give each of them its own copy. QStringLiteral builds the UTF-16 data at compile
// time, so the text must be a literal and not a variable. The name must be a valid identifier not
// yet used in Texts: a second entry with the same name stops the build.
#define FSC_SHOWN_TEXT_CONSTANT(name, text) inline const QString name = QStringLiteral(text);
// Defines the constants at this point, inside the namespace, so they are reached as Texts::GoingUp
// and so on. No semicolon follows, because each expansion already ends with its own. The helper
// macro is dropped straight afterwards so that it does not reach the files that include this
// header, while FSC_SHOWN_TEXTS has to stay defined: All() expands it again below.
FSC_SHOWN_TEXTS(FSC_SHOWN_TEXT_CONSTANT)
#undef FSC_SHOWN_TEXT_CONSTANT

struct Entry {
    // The identifier as typed in the list, for example "PortOpened", without the Texts:: prefix.
    // It points to a string literal, which lives as long as the program, so nobody frees it and
    // copies of an Entry may share the pointer.
    const char* name;
    // The text with its markers still unfilled, equal to the constant of the same name because
    // both expand the same literal. Values go in by marker number, so renumbering the markers
    // changes which value lands where: SearchTrying filled with COM3, 9600, 1 and 16 ends in "正在试
    // COM3，9600（1/16）". Chained arg() calls each replace the lowest number still left, in the
    // order of the calls. A digit typed directly behind a marker would be read as part of its
    // number, so %1 followed by 0 means marker 10.
    QString text;
};

// The whole list, in its order.
inline QList<Entry> All() {
// Turns a pair into one braced row: X(GoingUp, "上行") becomes {"GoingUp", QStringLiteral("上行")},
// with the # operator making a string of the name. The values stand in the order of Entry's
// fields, name before text, and must be kept in step with them. The comma at the end separates the
// rows; the one left after the last row is allowed in a braced list.
#define FSC_SHOWN_TEXT_ENTRY(name, text) {#name, QStringLiteral(text)},
    // The outer braces become the initialiser of the returned QList, so its rows keep the order of
    // the X lines. The list is built anew on each call, so a caller that needs it repeatedly does
    // better to keep the result. The rows are made from the literals themselves and not from the
    // constants above, so the result does not depend on whether those have been initialised yet.
    return {FSC_SHOWN_TEXTS(FSC_SHOWN_TEXT_ENTRY)};
#undef FSC_SHOWN_TEXT_ENTRY
}

} // namespace Texts
