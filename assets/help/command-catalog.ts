// Command reference of the help page: the commands the launcher and the command line accept,
// with example lines. Shown by the help document "commands".

export interface DocCommandExampleRow {
  line: string;
  hint: string;
}

export interface DocCommandExampleSection {
  title?: string | null;
  rows: DocCommandExampleRow[];
}

export interface DocCommandItem {
  command: string;
  label: string;
  description?: string | null;
  exampleSections?: DocCommandExampleSection[] | null;
}

export const commandDocCatalogItems: DocCommandItem[] = [
  {
    command: "paste",
    label: "粘贴",
    description: "从剪贴板历史粘贴条目。索引从 0 起；也可用 -n 表示「第几条」（= 索引+1）。加 -c / --current 按「当前排序」粘贴。",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "paste", hint: "粘贴最新一条（索引 0）" },
          { line: "paste --next", hint: "按顺序粘贴下一条" },
          { line: "paste 0", hint: "粘贴索引 0 的条目" },
          { line: "paste -i 2", hint: "粘贴索引 2 的条目" },
          { line: "paste -n 1", hint: "粘贴第 1 条（同索引 0）" },
          { line: "paste -c", hint: "按当前排序粘贴第一条" },
          { line: "paste 3 -c", hint: "按当前排序粘贴索引 3" },
          { line: "paste -n 2 -c", hint: "按当前排序粘贴第 2 条" },
        ],
      },
      {
        title: "从 clip 旧写法转换",
        rows: [
          { line: "clip paste 0", hint: "等价 paste 0" },
          { line: "clip paste_current", hint: "等价 paste -c" },
          { line: "clip paste_current 1", hint: "等价 paste 1 -c" },
        ],
      },
    ],
  },
  {
    command: "clip",
    label: "剪贴板",
    description: "剪贴板窗口显示/隐藏、监听开关、手动处理变更、钉住等。实际由 Quillmarsh 执行时需能连上宿主进程。",
    exampleSections: [
      {
        title: "窗口与页签",
        rows: [
          { line: "clip show", hint: "显示剪贴板窗口" },
          { line: "clip hide", hint: "隐藏剪贴板窗口" },
          { line: "clip toggle", hint: "切换显示与隐藏" },
          { line: "clip show_or_hide", hint: "已显示则隐藏，否则显示" },
          { line: "clip close", hint: "关闭（实现同 hide）" },
          { line: "clip show -t clip", hint: "显示并切到剪贴板页签" },
          { line: "clip show -t favor", hint: "显示并切到收藏页签" },
          { line: "clip show --focus-search", hint: "显示并聚焦搜索框" },
          { line: "clip show -t clip --focus-search", hint: "切到剪贴板页签并聚焦搜索框" },
        ],
      },
      {
        title: "监听与数据",
        rows: [
          { line: "clip start", hint: "开始监听剪贴板" },
          { line: "clip stop", hint: "停止监听剪贴板" },
          { line: "clip start_or_stop", hint: "切换监听状态" },
          { line: "clip handle", hint: "手动处理一次剪贴板变更" },
          { line: "clip import_old_data", hint: "历史占位，无实际操作" },
        ],
      },
      {
        title: "钉住与其它参数",
        rows: [
          { line: "clip -p true", hint: "钉住窗口" },
          { line: "clip -p false", hint: "取消钉住" },
          { line: "clip -p toggle", hint: "切换钉住状态" },
          { line: "clip -s", hint: "显示窗口（简写）" },
          { line: "clip hide --fold", hint: "隐藏并折叠" },
          { line: "clip show --loc …", hint: "在指定位置显示" },
        ],
      },
      {
        title: "search 兼容（会转成 clip / favor）",
        rows: [
          { line: "search", hint: "等价 clip show -t clip --focus-search" },
          { line: "search clip", hint: "在剪贴板页签中搜索" },
          { line: "search favor", hint: "在收藏页签中搜索" },
          { line: "search show", hint: "显示并聚焦搜索框" },
          { line: "search hide", hint: "隐藏窗口" },
          { line: "search show_or_hide favor", hint: "切换收藏页签的搜索" },
        ],
      },
    ],
  },
  {
    command: "favor",
    label: "收藏夹",
    description: "打开、隐藏或关闭收藏夹侧栏面板；可按收藏夹 id 指定目标，-a 关闭全部。",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "favor show", hint: "显示默认收藏夹面板" },
          { line: "favor show <id>", hint: "显示指定 id 的收藏夹" },
          { line: "favor show -i <id>", hint: "显示指定 id 的收藏夹" },
          { line: "favor show_or_hide", hint: "切换收藏夹面板" },
          { line: "favor hide", hint: "隐藏收藏夹面板" },
          { line: "favor hide -i <id>", hint: "隐藏指定 id 的面板" },
          { line: "favor close", hint: "关闭收藏夹面板" },
          { line: "favor close -a", hint: "关闭全部收藏夹面板" },
        ],
      },
    ],
  },
  {
    command: "collect",
    label: "收藏",
    description: "把剪贴板、文本、链接或图标等写入收藏夹；部分子类型仍为占位。",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "collect clip", hint: "收藏当前剪贴板内容" },
          { line: "collect clipboard", hint: "同 collect clip" },
          { line: "collect text", hint: "收藏一段文本" },
          { line: "collect text -t 标题 -d 内容", hint: "以标题和内容收藏文本" },
          { line: "collect link", hint: "收藏一个链接" },
          { line: "collect icon", hint: "收藏一个图标" },
          { line: "collect file", hint: "预留，尚未实现" },
        ],
      },
    ],
  },
  {
    command: "setting",
    label: "设置",
    description: "打开设置窗口并导航到对应页；页名为 SettingPageEnum 枚举名（不区分大小写），无法解析时回到 global。",
    exampleSections: [
      {
        title: "常用页面",
        rows: [
          { line: "setting", hint: "空页名时解析为 global" },
          { line: "setting global", hint: "打开常规设置" },
          { line: "setting favor", hint: "打开收藏设置" },
          { line: "setting panel", hint: "打开超级面板设置" },
          { line: "setting menu", hint: "打开超级菜单设置" },
          { line: "setting clip", hint: "打开剪贴板设置" },
          { line: "setting clip_filter", hint: "打开剪贴板过滤设置" },
          { line: "setting user", hint: "打开用户设置" },
          { line: "setting explorer", hint: "打开资源管理器设置" },
          { line: "setting textAction", hint: "打开文本动作设置" },
          { line: "setting magic", hint: "打开魔法设置" },
        ],
      },
      {
        title: "菜单细项",
        rows: [
          { line: "setting menu_global", hint: "打开菜单通用设置" },
          { line: "setting menu_favor", hint: "打开收藏菜单设置" },
          { line: "setting menu_file", hint: "打开文件菜单设置" },
          { line: "setting menu_window", hint: "打开窗口菜单设置" },
        ],
      },
    ],
  },
  {
    command: "menu",
    label: "超级菜单",
    description: "弹出各类超级菜单；推荐热键直接绑专用动作「文件菜单」/「窗口菜单」/「超级菜单」，勿手改 var:cmd。file 类型也可用 -f 传入分号分隔的文件路径列表。",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "menu window", hint: "弹出窗口菜单" },
          { line: "menu text", hint: "弹出文本菜单" },
          { line: "menu bookmarks", hint: "弹出书签菜单" },
          { line: "menu clipboard", hint: "弹出剪贴板菜单" },
          { line: "menu file", hint: "弹出文件菜单" },
          { line: "menu file -f C:\\a.txt;C:\\b.txt", hint: "对指定文件弹出文件菜单" },
          { line: "menu favor", hint: "弹出收藏菜单" },
          { line: "menu super", hint: "弹出超级菜单" },
          { line: "menu reopen", hint: "重新打开上一个菜单" },
          { line: "menu reopen --show", hint: "重新打开并显示菜单" },
          { line: "menu reopen --autorun", hint: "自动运行场景下跳过" },
        ],
      },
    ],
  },
  {
    command: "panel",
    label: "超级面板",
    description: "按收藏项打开/切换/隐藏超级面板；-i 可为新版 id 或旧版数字（会映射）。",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "panel show <id>", hint: "打开指定收藏项的面板" },
          { line: "panel show -i <id>", hint: "打开指定 id 的面板" },
          { line: "panel toggle -i <id>", hint: "切换指定面板" },
          { line: "panel hide -i <id>", hint: "隐藏指定面板" },
        ],
      },
    ],
  },
  {
    command: "winp",
    label: "窗口位置（调试）",
    description: "对前台窗口或指定 hwnd 移动位置、改尺寸；多用于调试或自动化。",
    exampleSections: [
      {
        title: null,
        rows: [
          { line: "winp", hint: "显示前台窗口的位置信息" },
          { line: "winp -h 0x12345", hint: "指定目标窗口句柄" },
          { line: "winp -m left", hint: "移到屏幕左侧" },
          { line: "winp -p 10 20", hint: "移动到坐标 10, 20" },
          { line: "winp -p 0 0 100 200", hint: "SetWindowPos 四元组" },
          { line: "winp -s 800 600", hint: "把尺寸改为 800 x 600" },
        ],
      },
    ],
  },
];
