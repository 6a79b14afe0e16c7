// The page's one confirmation: a warning box with a confirming and a cancelling button, over the component kit.
import { ElMessageBox } from 'element-plus'
import 'element-plus/es/components/message-box/style/css'

/** Asks the user; true when they chose the confirming button (closing the box, or Cancel, is false). */
export async function confirmWarning(
  title: string,
  text: string,
  confirmText: string,
  cancelText: string,
): Promise<boolean> {
  try {
    await ElMessageBox.confirm(text, title, {
      type: 'warning',
      confirmButtonText: confirmText,
      cancelButtonText: cancelText,
    })
    return true
  } catch {
    return false
  }
}
