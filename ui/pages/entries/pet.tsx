import { createRoot } from 'react-dom/client';
import '../../styles/index.css';
import { PetPage } from '../PetPage';

createRoot(document.getElementById('root')!).render(<PetPage />);
